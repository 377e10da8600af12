/*
 * Turns per-launch samples into a cell's figure, and many cells' figures into a level for each
 * launch. launch_figure reduces each launch to its own figure and interval, groups the counted
 * ones with launch_states, and pools their samples through figure_over_launches. launch_levels
 * compares whole launches across cells and flags the slow ones; its left_out flags have the form
 * launch_figure accepts, so figures can be taken again without those launches.
 */
#include "hexlab/analysis/launch_figures.h"
#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

// Only neighbours in sorted order are compared, so a chain of small gaps stays one state however
// far apart its ends are. With half-widths of 0.1, figures 10, 10.05 and 10.5 are cut once: the
// gap 0.45 exceeds 4 * 0.1, 1 % of 10.05 and 0.01, giving states of two launches and one. The
// figures must hold no NaN, which has no place in the sort.
std::vector<LaunchState> launch_states(const std::vector<double> &figures,
                                       const std::vector<double> &half_widths) {
    std::vector<std::size_t> order(figures.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return figures[a] < figures[b]; });
    // A launch without a half-width counts as 0 wide, which leaves the cut to the two least-gap
    // rules.
    auto width = [&](std::size_t launch) { return launch < half_widths.size() ? half_widths[launch] : 0.0; };
    std::vector<std::vector<double>> groups;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const std::size_t launch = order[at];
        if (at > 0) {
            const std::size_t below = order[at - 1];
            const double gap = figures[launch] - figures[below];
            if (gap > launch_state_widths * std::max(width(launch), width(below)) &&
                gap > launch_state_least_gap * std::fabs(figures[below]) && gap > launch_state_least_cycles)
                groups.emplace_back();
        }
        if (groups.empty()) groups.emplace_back();
        groups.back().push_back(figures[launch]);
    }
    std::vector<LaunchState> states;
    for (std::vector<double> &group : groups)
        states.push_back({median_of(group), group.size()});
    return states;
}

LaunchFigure launch_figure(const LaunchSamples &samples, double quantile, const std::vector<bool> &left_out) {
    LaunchFigure figure;
    LaunchSamples kept;
    std::vector<double> counted, within;
    for (std::size_t launch = 0; launch < samples.launches.size(); ++launch) {
        const std::vector<double> &values = samples.launches[launch];
        if (values.empty()) {
            // The NaN holds the launch's place, so that launch_figures stays indexed by launch
            // number.
            figure.launch_figures.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        const Interval own = launch_interval(values, samples.groups_of(launch), quantile);
        figure.launch_figures.push_back(own.estimate);
        // A launch left out still has its own figure reported above; it is only kept from the
        // pooled figure, the states and the percentages.
        if (launch < left_out.size() && left_out[launch]) continue;
        kept.launches.push_back(values);
        // Pushed in step with kept.launches, since groups_of looks groups up by position and
        // skipped launches shift the positions.
        if (!samples.groups.empty()) kept.groups.push_back(samples.groups_of(launch));
        counted.push_back(own.estimate);
        // The wider side is taken because an order-statistic interval need not be symmetric about
        // its estimate.
        within.push_back(std::max(own.estimate - own.low, own.high - own.estimate));
    }
    figure.launches_counted = counted.size();
    if (counted.empty()) return figure;
    figure.states = launch_states(counted, within);
    figure.figure = figure_over_launches(kept, quantile);
    const double centre = figure.figure.value;
    // A share of a zero figure is undefined, so both percentages then stay 0. Otherwise counted
    // figures 9.8, 10 and 10.2 about a centre of 10 give 4 % between launches.
    if (centre != 0) {
        const auto [lowest, highest] = std::minmax_element(counted.begin(), counted.end());
        figure.between_percent = 100 * (*highest - *lowest) / std::fabs(centre);
        figure.within_percent = 100 * median_of(within) / std::fabs(centre);
    }
    return figure;
}

namespace {

// Per launch, the median over the cells of its figure against the cell's
// median over the launches counted.
std::vector<double> levels_of(const std::vector<std::vector<double>> &launch_figures,
                              const std::vector<bool> &counted) {
    const std::size_t launches = counted.size();
    std::vector<std::vector<double>> ratios(launches);
    for (const std::vector<double> &cell : launch_figures) {
        std::vector<double> present;
        for (double value : cell)
            if (std::isfinite(value)) present.push_back(value);
        if (present.size() < launches) continue; // a cell not timed by every launch says nothing of levels
        // The median is over the counted launches only, yet every launch is divided by it, so a
        // launch set aside still gets a level.
        const double median = median_of(selected(cell, counted));
        if (median <= 0) continue;
        for (std::size_t launch = 0; launch < launches; ++launch)
            ratios[launch].push_back(cell[launch] / median);
    }
    std::vector<double> levels;
    // A launch with no usable cell gets the typical level, 1.
    for (auto &ratio : ratios)
        levels.push_back(ratio.empty() ? 1.0 : median_of(std::move(ratio)));
    return levels;
}

} // namespace

LaunchLevels launch_levels(const std::vector<std::vector<double>> &launch_figures,
                           const std::vector<bool> &set_aside) {
    LaunchLevels levels;
    const std::size_t launches = launch_figures.empty() ? 0 : launch_figures[0].size();
    std::vector<bool> aside = set_aside;
    aside.resize(launches, false);
    std::vector<bool> counted(launches);
    for (std::size_t launch = 0; launch < launches; ++launch)
        counted[launch] = !aside[launch];
    levels.levels = levels_of(launch_figures, counted);
    levels.left_out = levels.slowed_out = aside;
    const std::vector<double> others = selected(levels.levels, counted);
    if (others.size() < 3) return levels;
    const double typical = median_of(others);
    std::vector<double> deviations;
    for (double level : others)
        deviations.push_back(std::fabs(level - typical));
    const double spread = mad_to_sigma * median_of(deviations);
    // Only levels above the limit are far; a fast launch is kept. The least excess matters when
    // most levels agree and the MAD is 0: for 1, 1, 1 and 1.05 the limit is 1.03, and the last
    // launch is left out.
    const double limit = typical + std::max(slow_launch_least_excess * typical, slow_launch_mads * spread);
    const auto far = static_cast<std::size_t>(
        std::count_if(others.begin(), others.end(), [limit](double level) { return level > limit; }));
    // On this return only the launches set aside are left out.
    if (2 * far >= others.size()) return levels; // then they are no minority to leave out
    for (std::size_t launch = 0; launch < launches; ++launch)
        levels.left_out[launch] = aside[launch] || levels.levels[launch] > limit;
    return levels;
}
