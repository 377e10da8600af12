// A figure over launches: each launch, a fresh process with an address
// space, a pilot and a processor of its own, gives a cell its own level, so
// the figure and its interval are taken over the launches, not over the
// samples of one of them.
#pragma once

#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/launch_levels.h"

#include <cstddef>
#include <string>
#include <vector>

// The samples a launch_figure reads: per launch, one cell's kept samples in
// core cycles per call, each launch's own calibration and null routine
// taken off already; empty for a launch that timed nothing of the cell.

// A level a cell's launches sit at: a state a launch draws and keeps.
struct LaunchState {
    double figure = 0;        // the median of its launches' figures
    std::size_t launches = 0; // counted launches at it
};

// Launches apart by more than this many times the wider of their own
// intervals' half-widths, by more than launch_state_least_gap of the lower
// figure and by more than launch_state_least_cycles, are at two states:
// their own intervals cannot join them. The last keeps figures near zero,
// where a share of the figure is no gap at all, from states that print
// alike.
constexpr double launch_state_widths = 4.0;
constexpr double launch_state_least_gap = 0.01;
constexpr double launch_state_least_cycles = 0.01;

// The states of launches with these figures and half-widths, lowest first:
// the sorted figures cut wherever neighbours lie apart by the rule above.
// One state where nothing is cut; none without figures.
std::vector<LaunchState> launch_states(const std::vector<double> &figures,
                                       const std::vector<double> &half_widths);

struct LaunchFigure {
    Figure figure;                      // over the launches counted
    std::vector<double> launch_figures; // per launch (NaN where it timed nothing)
    std::size_t launches_counted = 0;   // the degrees of freedom come from these
    double within_percent =
        0; // median over launches of the half-width of their own interval, % of the figure
    double between_percent = 0; // (max - min) / figure over the launches counted
    // The levels the counted launches fall into; the figure and its interval
    // are over all of them, the mixture, never one state alone.
    std::vector<LaunchState> states;
    bool in_states() const { return states.size() > 1; }
};

// The figure of one cell over its launches, leaving out the launches in
// `left_out` (one flag per launch, or empty): figure_over_launches of the
// launches counted, the mean of their quantiles with a t interval on
// launches - 1 degrees of freedom (within the one launch, from its
// batches, when only one is counted).
LaunchFigure launch_figure(const LaunchSamples &samples, double quantile,
                           const std::vector<bool> &left_out = {});

// A launch far from the others: its level, the median over the cells of
// its figure against the cell's median over the launches, stands above the
// median level by more than slow_launch_least_excess and by more than
// slow_launch_mads scaled MADs of the levels. Nothing is left out with
// fewer than three launches, and never half of them or more.
constexpr double slow_launch_least_excess = 0.03;
constexpr double slow_launch_mads = 5.0;

struct LaunchLevels {
    std::vector<double> levels;   // per launch, 1 for a typical launch
    std::vector<bool> left_out;   // per launch: not counted in the figures
    std::vector<bool> slowed_out; // per launch: left out as slowed by the host (launch_reruns.h)
};

// levels from launch_figures[cell][launch] (NaN where the launch timed
// nothing). Launches set aside (as slowed by the host) are left out, and
// count neither in the cells' medians nor in the rule, so that their own
// high levels cannot hide a far launch among the others.
LaunchLevels launch_levels(const std::vector<std::vector<double>> &launch_figures,
                           const std::vector<bool> &set_aside = {});
