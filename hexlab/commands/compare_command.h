// hexlab compare OLD.json NEW.json [--fail-above PERCENT]: did a change make
// a routine faster or slower?
#pragma once

#include "hexlab/analysis/inference.h"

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

// argv[1] is "compare". Prints the comparison; returns 0, 1 when
// --fail-above is given and some routine is significantly slower by more
// than it, or 2 for a bad command line or a file it cannot read.
int compare_command(int argc, const char *const *argv);
