#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

double median_of(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0) return *middle;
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
    if (values.size() < 2)
        summary.err_percent = std::numeric_limits<double>::quiet_NaN();
    else if (typical_deviation == 0)
        summary.err_percent = 0;
    else if (summary.median == 0)
        summary.err_percent = std::numeric_limits<double>::infinity();
    else
        summary.err_percent = 100 * typical_deviation / std::fabs(summary.median);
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

double stddev_of(const std::vector<double> &values, double mean) {
    if (values.size() < 2) return 0;
    double squares = 0;
    for (double value : values)
        squares += (value - mean) * (value - mean);
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace

Aggregates aggregates_of(const std::vector<double> &values) {
    Aggregates aggregates;
    aggregates.mean = mean_of(values);
    aggregates.median = median_of(values);
    aggregates.stddev = stddev_of(values, aggregates.mean);
    aggregates.cv = values.size() < 2 || aggregates.mean == 0 ? 0 : aggregates.stddev / aggregates.mean;
    return aggregates;
}
