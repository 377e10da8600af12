// How every command of hexlab ends.
#pragma once

#include <string>
#include <utility>

// The exit code and, for a failure, the one line saying what failed; the
// dispatcher writes it to standard error after the command's name.
struct CommandResult {
    int exit_code = 0;
    std::string error; // empty when nothing failed
};

inline CommandResult finished(int exit_code = 0) { return {exit_code, ""}; }

inline CommandResult fail(int exit_code, std::string message) { return {exit_code, std::move(message)}; }
