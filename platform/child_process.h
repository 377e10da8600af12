// Running another program and waiting for it: hexlab runs the assembler for
// a routine of the user's own.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs arguments[0] (looked up on PATH when it holds no directory) with the
// rest as its arguments, its standard output into the file output_path and
// its standard error hexlab's own; returns its exit code, or -1 when it
// could not be started at all.
int run_program(const std::vector<std::string> &arguments, const std::string &output_path);

} // namespace platform
