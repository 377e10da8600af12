#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>

namespace {

// Where sorted values are best cut in two: the count of the lower group.
std::size_t best_split(const std::vector<double> &sorted, std::size_t least_group) {
    const std::size_t n = sorted.size();
    std::vector<double> prefix(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + (sorted[i] - sorted[0]);
    const double total = prefix[n];
    std::size_t best = 0;
    double best_between = -1;
    for (std::size_t lower = least_group; lower + least_group <= n; ++lower) {
        // Between-group variance, up to a constant: n_l n_u (mean_u - mean_l)^2.
        const double mean_lower = prefix[lower] / double(lower);
        const double mean_upper = (total - prefix[lower]) / double(n - lower);
        const double between =
            double(lower) * double(n - lower) * (mean_upper - mean_lower) * (mean_upper - mean_lower);
        if (between > best_between) {
            best_between = between;
            best = lower;
        }
    }
    return best;
}

double scaled_mad(const std::vector<double> &values) {
    const double median = median_of(values);
    std::vector<double> deviations;
    for (double value : values)
        deviations.push_back(std::fabs(value - median));
    return 1.4826 * median_of(deviations);
}

} // namespace

Modes find_modes(const std::vector<double> &values) {
    Modes modes;
    const std::size_t least_group = std::max<std::size_t>(
        2, static_cast<std::size_t>(std::ceil(least_mode_share * double(values.size()))));
    if (values.size() < 2 * least_group) return modes;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t lower = best_split(sorted, least_group);
    if (lower == 0) return modes;
    const std::vector<double> quiet(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(lower));
    const std::vector<double> slow(sorted.begin() + static_cast<std::ptrdiff_t>(lower), sorted.end());
    const double quiet_median = median_of(quiet), slow_median = median_of(slow);
    const double gap = slow_median - quiet_median;
    modes.bimodal = gap > mode_separation * (scaled_mad(quiet) + scaled_mad(slow)) &&
                    gap > least_mode_gap * std::fabs(quiet_median);
    if (!modes.bimodal) return modes;
    modes.split = quiet.back();
    modes.quiet = lower;
    modes.quiet_found = lower >= least_quiet_mode;
    modes.slow_percent = quiet_median > 0 ? 100 * (slow_median / quiet_median - 1) : 0;
    return modes;
}

std::vector<bool> quiet_mode_marks(const std::vector<double> &values, const Modes &modes) {
    std::vector<bool> marks(values.size(), true);
    if (!modes.quiet_found) return marks;
    for (std::size_t i = 0; i < values.size(); ++i)
        marks[i] = values[i] <= modes.split;
    return marks;
}
