/*
 * Decides whether a set of samples splits into a lower and an upper group, marks the samples that
 * count, and judges whether a host signal accounts for the upper group. find_modes works on a
 * sorted copy, and the other two functions apply its split to the values in their original order.
 * They must therefore be given the same values that find_modes saw.
 */
#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>

namespace {

// Where sorted values are cut in two: at the widest gap between
// neighbours that leaves at least least_group values on each side; the
// count of the lower group.
std::size_t best_split(const std::vector<double> &sorted, std::size_t least_group) {
    std::size_t best = 0;
    double widest = -1;
    // The bounds leave least_group values on both sides: 10 values with a least group of 2 allow
    // cuts from 2 to 8. Among equal gaps the lowest cut wins.
    for (std::size_t lower = least_group; lower + least_group <= sorted.size(); ++lower)
        if (sorted[lower] - sorted[lower - 1] > widest) {
            widest = sorted[lower] - sorted[lower - 1];
            best = lower;
        }
    return best;
}

double scaled_mad(const std::vector<double> &values) {
    const double median = median_of(values);
    std::vector<double> deviations;
    for (double value : values)
        deviations.push_back(std::fabs(value - median));
    // The factor puts the median absolute deviation on the scale of a standard deviation for
    // normally distributed values.
    return 1.4826 * median_of(deviations);
}

} // namespace

Modes find_modes(const std::vector<double> &values) {
    Modes modes;
    // The share is rounded up, so 45 values need groups of 5. Taking off 1e-9 keeps a product just
    // above a whole number from rounding up to the next.
    const std::size_t least_group = std::max<std::size_t>(
        2, static_cast<std::size_t>(std::ceil(least_mode_share * double(values.size()) - 1e-9)));
    if (values.size() < 2 * least_group) return modes;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t lower = best_split(sorted, least_group);
    if (lower == 0) return modes;
    const std::vector<double> quiet(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(lower));
    const std::vector<double> slow(sorted.begin() + static_cast<std::ptrdiff_t>(lower), sorted.end());
    const double quiet_median = median_of(quiet), slow_median = median_of(slow);
    const double gap = slow_median - quiet_median;
    // Medians 100 and 110 with scaled MADs of 1 each pass: the gap of 10 exceeds both 4 * 2 and
    // 0.01 * 100. Equal values fail, as a gap of 0 is not above 0.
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

bool host_explains(const std::vector<double> &values, const Modes &modes, const std::vector<double> &host) {
    // Wherever the evidence is insufficient, here and below, the answer is true.
    if (!modes.bimodal || host.size() != values.size()) return true;
    std::vector<double> quiet, slow;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::isfinite(host[i])) (values[i] <= modes.split ? quiet : slow).push_back(host[i]);
    if (quiet.empty() || slow.empty()) return true;
    const double quiet_level = median_of(quiet);
    if (!(quiet_level > 0)) return true;
    // For a slow mode 10 percent up, the host's median must rise by at least 0.025: from 100 to
    // 103 explains it, to 102 does not.
    const double rise = median_of(slow) / quiet_level - 1;
    return rise >= host_share_of_slow_mode * modes.slow_percent / 100;
}
