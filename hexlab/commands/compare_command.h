// hexlab compare OLD.json NEW.json [--fail-above PERCENT] [--relative-to
// NAME]: did a change make a routine faster or slower?
#pragma once

#include "hexlab/analysis/intervals.h"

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

// argv[1] is "compare". Prints the comparison; returns 0, 1 when
// --fail-above is given and some routine is slower by more than it, 3 when
// --fail-above is given, none is, and some row is inconclusive, or 2 for a
// bad command line or a file it cannot read.
int compare_command(int argc, const char *const *argv);
