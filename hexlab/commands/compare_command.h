// hexlab compare OLD.json NEW.json [--fail-above PERCENT] [--relative-to
// NAME]: did a change make a routine faster or slower?
#pragma once

#include "hexlab/analysis/intervals.h"
#include "hexlab/commands/command_result.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Inside this change, in percent, the verdict is "same": two launches of
// one build on an idle machine differ by up to 0.5 %.
constexpr double noise_threshold_percent = 1.0;
// Files with fewer launches than this are not judged: one launch says
// nothing of its launch level, which moved a loop routine's ratio to
// mrvhtodw3 by up to 30 % between launches of one build here.
constexpr std::size_t least_launches = 2;

// One routine on one text in two runs: each figure with its interval, the
// change in percent of the old figure with its interval (with `absolute`
// figures, in percent of one unit where the old figure is below one: a
// percentage of nearly nothing says nothing), and the verdict:
// "slower" or "faster" when the change's interval excludes zero and the
// change is beyond noise_threshold_percent; "same" when it is not and the
// interval lies within the threshold or the change is significant but
// inside it; else "inconclusive", with the reason: also where either side
// has fewer than least_launches launches, or a launch fewer than two
// batches of samples (2 x least_batch_rounds). The change's interval is
// of 1 - (1 - interval_confidence) / rows: with `rows` rows compared
// together, all of them hold at once with interval_confidence (Bonferroni),
// so that an unchanged build gives no row "slower" or "faster" in 95 % of
// comparisons.
struct Comparison {
    Figure old_figure, new_figure;
    Change change;
    double confidence = interval_confidence; // of the change's interval
    bool in_units = false;                   // the change in percent of one unit, not of the old figure
    std::string verdict;
    std::string reason; // why inconclusive; empty otherwise
};

Comparison compare_figures(const LaunchSamples &old_samples, const LaunchSamples &new_samples,
                           std::size_t rows = 1, bool absolute = true);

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
    std::string relative_to;          // compare ratios to this routine; empty: the figures
    std::string html;                 // the page's path; empty: none
};

// Adds "compare" and its options to hexlab's command line.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request);

// Under --fail-above, where no routine failed but some could not be judged.
constexpr int inconclusive_exit_code = 3;

// Prints the comparison; the first line says so when a routine and text
// that were right and timed in the old file are WRONG, missing or without a
// kept sample in the new one, else why rows are inconclusive when some are.
// Ends with 0; under --fail-above, 1 when such a routine is there or one is
// slower by more than the threshold, else inconclusive_exit_code when some
// row is inconclusive; or fails with 2 for a --fail-above below the noise
// threshold or a file it cannot read or refuses.
CommandResult compare_command(const CompareRequest &request);
