// hexlab compare OLD.json NEW.json [--fail-above PERCENT] [--relative-to
// NAME]: did a change make a routine faster or slower?
#pragma once

#include "hexlab/analysis/intervals.h"
#include "hexlab/commands/command_result.h"

#include <optional>
#include <string>
#include <vector>

// Inside this change, in percent, the verdict is "same": two launches of
// one build on an idle machine differ by up to 0.5 %.
constexpr double noise_threshold_percent = 1.0;
// Files with fewer launches than this are not judged: one launch says
// nothing of its launch level, which moved a loop routine's ratio to
// mrvhtodw3 by up to 30 % between launches of one build here.
constexpr std::size_t least_launches = 2;

// One routine on one text in two runs: each figure with its interval, the
// change in percent of the old figure with its interval, and the verdict:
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
    std::string verdict;
    std::string reason; // why inconclusive; empty otherwise
};

Comparison compare_figures(const LaunchSamples &old_samples, const LaunchSamples &new_samples,
                           std::size_t rows = 1);

namespace CLI {
class App;
}

struct CompareRequest {
    std::string old_path, new_path;
    std::optional<double> fail_above; // percent
    std::string relative_to;          // compare ratios to this routine; empty: the figures
};

// Adds "compare" and its options to hexlab's command line.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request);

// Prints the comparison; ends with 0, 1 when --fail-above is given and some
// routine is slower by more than it, 3 when --fail-above is given, none is,
// and some row is inconclusive, or fails with 2 for a --fail-above below the
// noise threshold or a file it cannot read.
CommandResult compare_command(const CompareRequest &request);
