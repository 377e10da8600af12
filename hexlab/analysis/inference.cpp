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
    cdf[n] = 1;
    return cdf;
}

// Ways that u of the pairs (a, b) have a above b, for sets of m and n
// values without ties: the exact null distribution of U.
std::vector<double> u_distribution(std::size_t m, std::size_t n) {
    // ways[i][j][u] built up one value at a time.
    std::vector<std::vector<std::vector<double>>> ways(m + 1, std::vector<std::vector<double>>(n + 1));
    for (std::size_t i = 0; i <= m; ++i)
        for (std::size_t j = 0; j <= n; ++j) {
            ways[i][j].assign(i * j + 1, 0);
            if (i == 0 || j == 0) {
                ways[i][j][0] = 1;
                continue;
            }
            for (std::size_t u = 0; u <= i * j; ++u) {
                if (u >= j) ways[i][j][u] += ways[i - 1][j][u - j]; // the largest value is an a
                if (u <= (i) * (j - 1)) ways[i][j][u] += ways[i][j - 1][u];
            }
        }
    return ways[m][n];
}

constexpr std::size_t exact_u_largest_set = 12;

} // namespace

std::vector<bool> outlier_marks(const std::vector<double> &values) {
    std::vector<bool> marks(values.size(), false);
    if (values.empty()) return marks;
    const double median = median_of(values);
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
    std::size_t low = 0;
    while (low < n && cdf[low] <= tail)
        ++low;
    std::size_t high = n + 1;
    while (high > 1 && 1 - cdf[high - 2] <= tail)
        --high;
    if (low == 0 || high == n + 1) interval.exact = false;
    low = std::max<std::size_t>(low, 1);
    high = std::min(high, n);
    interval.low = std::min(values[low - 1], interval.estimate);
    interval.high = std::max(values[high - 1], interval.estimate);
    return interval;
}

double sign_test_p(const std::vector<double> &values, double centre) {
    std::size_t above = 0, below = 0;
    for (double value : values) {
        above += value > centre;
        below += value < centre;
    }
    const std::size_t n = above + below;
    if (n == 0) return 1;
    return std::min(1.0, 2 * binomial_cdf(n, 0.5)[std::min(above, below)]);
}

std::vector<double> holm_adjusted(const std::vector<double> &p_values) {
    std::vector<std::size_t> order(p_values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return p_values[a] < p_values[b]; });
    std::vector<double> adjusted(p_values.size());
    double running = 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        const double scaled = static_cast<double>(order.size() - rank) * p_values[order[rank]];
        running = std::max(running, std::min(1.0, scaled));
        adjusted[order[rank]] = running;
    }
    return adjusted;
}

double mann_whitney_p(const std::vector<double> &a, const std::vector<double> &b) {
    const std::size_t m = a.size(), n = b.size();
    if (m == 0 || n == 0) return 1;
    struct Value {
        double value;
        bool from_a;
    };
    std::vector<Value> all;
    for (double value : a)
        all.push_back({value, true});
    for (double value : b)
        all.push_back({value, false});
    std::sort(all.begin(), all.end(), [](const Value &x, const Value &y) { return x.value < y.value; });
    double rank_sum_a = 0, tie_term = 0;
    bool ties = false;
    for (std::size_t first = 0; first < all.size();) {
        std::size_t last = first;
        while (last + 1 < all.size() && all[last + 1].value == all[first].value)
            ++last;
        const double mid_rank = (static_cast<double>(first) + static_cast<double>(last)) / 2 + 1;
        const double tied = static_cast<double>(last - first + 1);
        ties = ties || tied > 1;
        tie_term += tied * tied * tied - tied;
        for (std::size_t i = first; i <= last; ++i)
            if (all[i].from_a) rank_sum_a += mid_rank;
        first = last + 1;
    }
    const double dm = static_cast<double>(m), dn = static_cast<double>(n);
    const double u = rank_sum_a - dm * (dm + 1) / 2;
    if (!ties && m <= exact_u_largest_set && n <= exact_u_largest_set) {
        const std::vector<double> ways = u_distribution(m, n);
        const double total = std::accumulate(ways.begin(), ways.end(), 0.0);
        const auto u_small = static_cast<std::size_t>(std::llround(std::min(u, dm * dn - u)));
        double tail = 0;
        for (std::size_t i = 0; i <= u_small; ++i)
            tail += ways[i];
        return std::min(1.0, 2 * tail / total);
    }
    const double total = dm + dn;
    const double variance = dm * dn / 12 * ((total + 1) - tie_term / (total * (total - 1)));
    if (variance <= 0) return 1;
    const double z = std::max(0.0, std::fabs(u - dm * dn / 2) - 0.5) / std::sqrt(variance);
    return std::min(1.0, std::erfc(z / std::sqrt(2.0)));
}
