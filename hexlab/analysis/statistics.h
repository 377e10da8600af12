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

// values must not be empty.
Summary summarise(const std::vector<double> &values);
