/*
 * Rates how closely the launches' levels follow each recorded circumstance. explain_levels takes
 * the spread of the levels, fits each factor with pearson for amounts or correlation_ratio for
 * groups, and sorts the fits by strength. A fit that cannot be told travels as NaN from the
 * helpers to the sort, which puts it last.
 */
#include "hexlab/analysis/launch_factors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

double mean_of(const std::vector<double> &values) {
    double sum = 0;
    for (double value : values)
        sum += value;
    return sum / static_cast<double>(values.size());
}

double pearson(const std::vector<double> &x, const std::vector<double> &y) {
    const double mean_x = mean_of(x), mean_y = mean_of(y);
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        xy += (x[i] - mean_x) * (y[i] - mean_y);
        xx += (x[i] - mean_x) * (x[i] - mean_x);
        yy += (y[i] - mean_y) * (y[i] - mean_y);
    }
    // A series without variation would make this 0 / 0, so it is reported as unknown, not as
    // uncorrelated.
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : unknown;
}

// The square root of the between-group share of the sum of squares.
double correlation_ratio(const std::vector<double> &groups, const std::vector<double> &levels) {
    std::map<double, std::vector<double>> by_group;
    for (std::size_t i = 0; i < groups.size(); ++i)
        by_group[groups[i]].push_back(levels[i]);
    // With one launch per group, the groups would account for the whole spread whatever the levels
    // are, so a ratio of 1 would mean nothing.
    if (by_group.size() < 2 || by_group.size() == levels.size()) return unknown;
    const double mean = mean_of(levels);
    double total = 0, between = 0;
    for (double level : levels)
        total += (level - mean) * (level - mean);
    for (const auto &[group, members] : by_group) {
        const double group_mean = mean_of(members);
        // Weighted by group size: levels 1.0, 1.2, 1.4, 1.6 in groups 1, 1, 2, 2 have mean 1.3 and
        // total 0.20; group means 1.1 and 1.5 give between 0.16, so the ratio is sqrt(0.8), about
        // 0.89.
        between += static_cast<double>(members.size()) * (group_mean - mean) * (group_mean - mean);
    }
    return total > 0 ? std::sqrt(between / total) : unknown;
}

} // namespace

LevelsExplained explain_levels(const std::vector<double> &levels, const std::vector<LaunchFactor> &factors) {
    LevelsExplained explained;
    if (levels.empty()) return explained;
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    explained.spread = *high - *low;
    for (const LaunchFactor &factor : factors) {
        FactorFit fit{factor.name, unknown};
        if (levels.size() >= 3 && factor.values.size() == levels.size())
            fit.correlation =
                factor.by_group ? correlation_ratio(factor.values, levels) : pearson(factor.values, levels);
        explained.fits.push_back(fit);
    }
    std::stable_sort(explained.fits.begin(), explained.fits.end(),
                     [](const FactorFit &a, const FactorFit &b) {
                         // NaN compares false with everything, which would break the ordering the
                         // sort requires; two NaNs count as equal and keep the order of the
                         // factors.
                         if (std::isnan(a.correlation) || std::isnan(b.correlation))
                             return !std::isnan(a.correlation);
                         // By magnitude, so that a strong negative correlation ranks with a strong
                         // positive one.
                         return std::fabs(a.correlation) > std::fabs(b.correlation);
                     });
    return explained;
}
