/*
 * Marks high outliers, bounds a quantile by order statistics and adjusts p-values for multiple
 * testing, without assuming a distribution's shape. The functions share no state. The quantile's
 * interval sorts its values, then picks two ranks from a binomial distribution function summed in
 * log space.
 */
#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// P(B <= k) for k = 0..n, B ~ Binomial(n, p), from terms in log space so
// that large n neither overflows nor underflows.
std::vector<double> binomial_cdf(std::size_t n, double p) {
    // Needs p strictly between 0 and 1: at either end a logarithm is infinite, and its product
    // with a zero count is NaN.
    const double log_p = std::log(p), log_q = std::log1p(-p);
    const double log_n_factorial = std::lgamma(static_cast<double>(n) + 1);
    std::vector<double> cdf(n + 1);
    double sum = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        const double log_term = log_n_factorial - std::lgamma(static_cast<double>(i) + 1) -
                                std::lgamma(static_cast<double>(n - i) + 1) + static_cast<double>(i) * log_p +
                                static_cast<double>(n - i) * log_q;
        sum += std::exp(log_term);
        cdf[i] = std::min(sum, 1.0);
    }
    // Rounding may leave the sum just short of 1, though P(B <= n) is certain.
    cdf[n] = 1;
    return cdf;
}

} // namespace

std::vector<bool> outlier_marks(const std::vector<double> &values) {
    std::vector<bool> marks(values.size(), false);
    if (values.empty()) return marks;
    const double median = median_of(values);
    // With a median of 1000 and a deviation of 0, the floor gives a spread of 1, so values above
    // 1005 are marked.
    const double spread = std::max(mad_to_sigma * median_absolute_deviation(values, median),
                                   outlier_least_spread * std::fabs(median));
    for (std::size_t i = 0; i < values.size(); ++i)
        marks[i] = values[i] > median + outlier_mads * spread;
    return marks;
}

Interval quantile_interval(std::vector<double> values, double p, double confidence) {
    Interval interval;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (p == 0.5)
        interval.estimate = median_of(values);
    else
        interval.estimate =
            values[std::max<std::size_t>(
                       1, static_cast<std::size_t>(std::ceil(p * static_cast<double>(n) - 1e-9))) -
                   1];
    const double tail = (1 - confidence) / 2;
    // The l-th smallest (1-based) lies above the quantile with probability
    // P(B <= l - 1); the u-th lies below it with probability 1 - P(B <= u - 1).
    const std::vector<double> cdf = binomial_cdf(n, p);
    // For 10 values, p = 0.5 and a tail of 0.025, cdf[1] is 0.011 and cdf[2] is 0.055, so low
    // stops at 2 and high, by symmetry, at 9.
    std::size_t low = 0;
    while (low < n && cdf[low] <= tail)
        ++low;
    std::size_t high = n + 1;
    while (high > 1 && 1 - cdf[high - 2] <= tail)
        --high;
    // Five values cannot reach 95 % for the median: cdf[0] is 0.031, so low stays 0. The ends then
    // fall back to the smallest and largest values.
    if (low == 0 || high == n + 1) interval.exact = false;
    low = std::max<std::size_t>(low, 1);
    high = std::min(high, n);
    interval.low = std::min(values[low - 1], interval.estimate);
    interval.high = std::max(values[high - 1], interval.estimate);
    return interval;
}

std::vector<double> holm_adjusted(const std::vector<double> &p_values) {
    std::vector<std::size_t> order(p_values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p_values[a] < p_values[b]; });
    std::vector<double> adjusted(p_values.size());
    double running = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        // P-values 0.01, 0.04, 0.03 scale in sorted order to 0.03, 0.06, 0.04; the running maximum
        // lifts the last to 0.06, so a larger p-value never gets a smaller adjusted one.
        const double scaled = static_cast<double>(order.size() - rank) * p_values[order[rank]];
        running = std::max(running, std::min(1.0, scaled));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}
