// The command line of hexlab.
#pragma once

#include "hexlab/analysis/settings.h"

#include <string>

// The result-file path that means standard output; at most one file may
// take it.
inline constexpr const char *standard_output_path = "-";

struct ParsedCommandLine {
    Options options;
    // -1: go on and measure; 0: help was asked for and is in `message`;
    // 2: a bad option or value, described on one line in `message`.
    int exit_code = -1;
    std::string message;
};

ParsedCommandLine parse_command_line(int argc, const char *const *argv);
