// Distribution-free tests and intervals on sample sets: which samples an
// interrupt hit, how far a quantile can be trusted, and whether two sets
// differ.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// A sample that lies above its set's median by more than this many scaled MADs
// (mad_to_sigma x the median absolute deviation, the standard deviation's
// robust stand-in) is taken as hit by an interrupt or a preemption.
constexpr double outlier_mads = 5.0;
// The spread is taken as at least this share of the median, so that a set
// whose samples mostly agree to the tick does not lose its ordinary ones.
constexpr double outlier_least_spread = 0.001;

// For each value: true when the rule above marks it. Only high values are
// marked: a disturbance only ever adds time.
std::vector<bool> outlier_marks(const std::vector<double> &values);

// The confidence of every interval hexlab gives.
constexpr double interval_confidence = 0.95;

struct Interval {
    double estimate = 0;
    double low = 0;
    double high = 0;
    bool exact = true; // false when too few values for the confidence asked
    // The larger distance from the estimate to either end: the "±" figure.
    double reach() const { return std::max(estimate - low, high - estimate); }
};

// The p-quantile of values with a confidence interval from order
// statistics: the ranks l and u around n·p such that the true quantile lies
// between the l-th and u-th smallest values with at least `confidence`
// probability, whatever the distribution (binomial counts of values below
// it). values must not be empty.
Interval quantile_interval(std::vector<double> values, double p, double confidence = interval_confidence);

// Holm's step-down adjustment of p-values for the number of tests.
std::vector<double> holm_adjusted(const std::vector<double> &p_values);
