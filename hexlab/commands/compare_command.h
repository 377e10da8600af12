// hexlab compare OLD.json NEW.json [--fail-above PERCENT] [--relative-to
// NAME] [--gate NAME,...]: did a change make a routine faster or slower?
// Or --old FILE... --new FILE...: several runs of each build, their
// launches pooled (pooled_runs.h).
#pragma once

#include "hexlab/commands/command_result.h"
#include "hexlab/results/compare_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

struct CompareRequest {
    // One file of each build (OLD NEW), or several runs of each (--old,
    // --new), in the order given.
    std::vector<std::string> old_paths, new_paths;
    std::optional<double> fail_above; // percent
    std::string relative_to;          // compare ratios to this routine; empty: the figures
    std::vector<std::string> gate;    // the routines the gate judges; empty: those whose code changed
    std::string html;                 // the page's path; empty: none
};

// Adds "compare" and its options to hexlab's command line.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request);

// Prints the comparison of the figures the two runs printed (compare_rules.h);
// the first line says so when a routine and text that were right and timed
// in the old file are WRONG, missing or without a kept sample in the new
// one. Ends with compare_exit_code; or fails with 2 for a --fail-above
// below the noise threshold, a --relative-to or --gate routine not in both
// files, a file it cannot read or refuses, or runs of one side that
// cannot be pooled.
CommandResult compare_command(const CompareRequest &request);
