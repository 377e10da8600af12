// hexlab compare OLD.json NEW.json [--fail-above PERCENT]: did a change make
// a routine faster or slower?
#pragma once

#include "hexlab/analysis/inference.h"
#include "hexlab/commands/command_result.h"

#include <optional>
#include <string>
#include <vector>

// One routine on one text in two runs: the medians with their intervals,
// the change in percent of the old median (absolute when that is not above
// 0) with its interval, the rank test's p-value and the verdict: "faster" or
// "slower" when p < 0.01, the change lies beyond both intervals and it is
// more than 0.5 %, else "same".
struct Comparison {
    Interval old_median, new_median;
    double change = 0, change_low = 0, change_high = 0;
    bool relative = true;
    double p = 1;
    std::string verdict;
};

// Both sets must not be empty.
Comparison compare_samples(const std::vector<double> &old_samples, const std::vector<double> &new_samples);

namespace CLI {
class App;
}

struct CompareRequest {
    std::string old_path, new_path;
    std::optional<double> fail_above; // percent
};

// Adds "compare" and its options to hexlab's command line.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request);

// Prints the comparison; ends with 0, 1 when --fail-above is given and some
// routine is significantly slower by more than it, or fails with 2 for a
// file it cannot read.
CommandResult compare_command(const CompareRequest &request);
