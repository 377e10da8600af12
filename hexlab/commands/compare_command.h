// hexlab compare OLD.json NEW.json [--fail-above PERCENT]: did a change make
// a routine faster or slower?
#pragma once

#include "hexlab/analysis/inference.h"
#include "hexlab/commands/command_result.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One routine on one text in two runs: the medians with their intervals,
// the change in percent of the old median (absolute, in the files' unit,
// where that is below one cycle or tick: a percentage of nearly nothing says
// nothing) with its interval, the rank test's p-value and the verdict:
// "faster" or "slower" when p < 0.01, the change lies beyond both intervals
// and it is more than 0.5 % (of one unit, below one), "too few samples" when
// either set is too small for a 95 % interval, else "same".
struct Comparison {
    Interval old_median, new_median;
    double change = 0, change_low = 0, change_high = 0;
    double change_percent = 0; // of the old median, or of one unit below one: what --fail-above judges
    bool relative = true;
    double p = 1;
    std::string verdict;
};

// Both sets must not be empty.
Comparison compare_samples(const std::vector<double> &old_samples, const std::vector<double> &new_samples);

// What a file says of one routine on one text: WRONG, or timed (a sample
// kept) or not.
struct CellState {
    bool wrong = false;
    bool timed = false;
};
using CellStates = std::map<std::pair<std::string, std::string>, CellState>; // by routine and text

// What the gate fails on: each routine and text that was right in the old
// file and is WRONG in the new one or has no kept sample there, and each
// routine right in the old file that the new one has on no text at all ("…
// missing now"). A text the new run did not time is no failure.
std::vector<std::string> lost_in_new(const CellStates &old_cells, const CellStates &new_cells);

namespace CLI {
class App;
}

struct CompareRequest {
    std::string old_path, new_path;
    std::optional<double> fail_above; // percent
};

// Adds "compare" and its options to hexlab's command line.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request);

// Under --fail-above, where no routine failed but some could not be judged.
constexpr int inconclusive_exit_code = 3;

// Prints the comparison; the first line says so when a routine and text
// that were right and timed in the old file are WRONG, missing or without a
// kept sample in the new one. Ends with 0; under --fail-above, 1 when such
// a routine is there or one is significantly slower by more than the
// threshold, else inconclusive_exit_code when some had too few samples to
// judge; or fails with 2 for a file it cannot read or refuses.
CommandResult compare_command(const CompareRequest &request);
