// How far a set of samples can be trusted.
#pragma once

#include <vector>

// A result whose err% reaches this is unstable.
constexpr double unstable_err_percent = 5.0;

struct Summary {
    double minimum = 0;
    double median = 0;
    double maximum = 0;
    // The median of |x - median| / |median|, in percent: the typical distance
    // of one sample from the median. Infinite when the median is 0 and the
    // samples are not all 0; NaN for a single sample, which has no spread.
    double err_percent = 0;
    bool unstable = false;
};

// The middle value; the mean of the two middle values for an even count.
double median_of(std::vector<double> values);

// The median absolute deviation from centre: the median of |x - centre|.
double median_absolute_deviation(const std::vector<double> &values, double centre);

// Scales a median absolute deviation to the standard deviation it stands in
// for, were the values normally distributed.
constexpr double mad_to_sigma = 1.4826;

// values must not be empty.
Summary summarise(const std::vector<double> &values);

// What Google Benchmark's readers take of a set of repetitions. The mean
// and the sample standard deviation; cv is their ratio, a fraction. The
// spreads are 0 for fewer than two values or, for cv, a mean of 0.
struct Aggregates {
    double mean = 0;
    double median = 0;
    double stddev = 0;
    double cv = 0;
};

// values must not be empty.
Aggregates aggregates_of(const std::vector<double> &values);
