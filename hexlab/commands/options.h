// The command line of hexlab: a run's options, or a command with its own.
#pragma once

#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/merge_command.h"
#include "hexlab/commands/run_options.h"

#include <string>

// The result-file path that means standard output; at most one file may
// take it.
inline constexpr const char *standard_output_path = "-";

// "run" is the command when none is named.
enum class Command { run, compare, merge };

struct ParsedCommandLine {
    Command command = Command::run;
    Options options;        // of a run
    CompareRequest compare; // of compare
    MergeRequest merge;     // of merge
    // -1: go on with the command; 0: help was asked for and is in
    // `message`; 2: a bad option or value, described on one line in
    // `message`.
    int exit_code = -1;
    std::string message;
};

// "hexlab", "hexlab compare": what the command's error lines start with.
std::string command_name(Command command);

ParsedCommandLine parse_command_line(int argc, const char *const *argv);
