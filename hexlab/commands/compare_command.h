// hexlab compare OLD.json NEW.json [--fail-above PERCENT] [--relative-to
// NAME]: did a change make a routine faster or slower?
#pragma once

#include "hexlab/analysis/intervals.h"
#include "hexlab/commands/command_result.h"

#include <optional>
#include <string>
#include <vector>

// Inside this change, in percent, the verdict is "same": two launches of
// one build on an idle machine differ by up to 0.5 %, and a routine's
// launch level more.
constexpr double noise_threshold_percent = 1.0;
// With a single launch in a file, the interval holds nothing of the
// launch level, which moved loop routines by 11 % between launches of one
// build: only a change beyond this is called, else the verdict is
// "inconclusive".
constexpr double single_launch_threshold_percent = 15.0;
// Files with at least this many launches each judge by the launches.
constexpr std::size_t least_launches = 2;

// One routine on one text in two runs: each figure with its interval, the
// change in percent of the old figure with its interval, and the verdict:
// "slower" or "faster" when the change's interval excludes zero and the
// change is beyond the threshold (noise_threshold_percent with launches,
// single_launch_threshold_percent without); "same" when it is not and the
// interval lies within the threshold or the change is significant but
// inside it; else "inconclusive", with the reason: also where a launch
// holds fewer than two batches of samples (2 x least_batch_rounds).
struct Comparison {
    Figure old_figure, new_figure;
    Change change;
    double threshold_percent = noise_threshold_percent;
    std::string verdict;
    std::string reason; // why inconclusive; empty otherwise
};

Comparison compare_figures(const LaunchSamples &old_samples, const LaunchSamples &new_samples);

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
