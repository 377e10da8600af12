/*
 * Reduces a set of samples to its centre and spread, in two forms: summarise gives the robust one,
 * built on medians, and aggregates_of the mean, the sample standard deviation and their ratio.
 * Both call median_of, and both need at least one value.
 */
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

double median_of(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0) return *middle;
    // nth_element leaves nothing greater before middle, so the greatest there is the lower middle
    // value: 4, 1, 3, 2 has 3 at middle and 2 below, which gives 2.5.
    const double below = *std::max_element(values.begin(), middle);
    return (below + *middle) / 2;
}

double median_absolute_deviation(const std::vector<double> &values, double centre) {
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (double value : values)
        deviations.push_back(std::fabs(value - centre));
    return median_of(std::move(deviations));
}

Summary summarise(const std::vector<double> &values) {
    Summary summary;
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    summary.minimum = *lowest;
    summary.maximum = *highest;
    summary.median = median_of(values);
    const double typical_deviation = median_absolute_deviation(values, summary.median);
    // The order matters: a zero deviation is tested before a zero median, so two or more samples
    // that are all 0 give 0 percent, not infinity.
    if (values.size() < 2)
        summary.err_percent = std::numeric_limits<double>::quiet_NaN();
    else if (typical_deviation == 0)
        summary.err_percent = 0;
    else if (summary.median == 0)
        summary.err_percent = std::numeric_limits<double>::infinity();
    else
        summary.err_percent = 100 * typical_deviation / std::fabs(summary.median);
    // A comparison with NaN is false, so a single sample is not unstable; an infinite figure is.
    summary.unstable = summary.err_percent >= unstable_err_percent;
    return summary;
}

namespace {

double mean_of(const std::vector<double> &values) {
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

double stddev_of(const std::vector<double> &values) {
    if (values.size() < 2) return 0;
    const double mean = mean_of(values);
    double squares = 0;
    for (double value : values)
        squares += (value - mean) * (value - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

double cv_of(const std::vector<double> &values) {
    const double mean = mean_of(values);
    return values.size() < 2 || mean == 0 ? 0 : stddev_of(values) / mean;
}

} // namespace

// Each figure from the values themselves, not from another figure kept as a
// double: on the x87 a quotient of a kept double can differ in its last bit.
Aggregates aggregates_of(const std::vector<double> &values) {
    return {mean_of(values), median_of(values), stddev_of(values), cv_of(values)};
}
