// Intervals that hold for the samples hexlab gets: serially dependent
// rounds, slow phases, heavy tails, and launches that sit at levels of
// their own. The method was chosen by simulation; tests/hexlab/analysis/coverage_test.cpp
// keeps that simulation and holds its coverage to 93-97 % at 95 %.
//
// Within one launch: batch quantiles. The rounds, in order, are cut into
// consecutive batches; each batch's quantile is a nearly independent
// draw, so the spread of the batch quantiles gives the figure's standard
// error with (batches - 1) degrees of freedom, whatever the dependence
// between neighbouring rounds (Student t). Over several launches: each
// launch's figure is one draw of the launch level; the figure is their
// mean, with (launches - 1) degrees of freedom, since a launch's level
// moves every round of it alike.
#pragma once

#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/launch_levels.h"
#include "hexlab/analysis/modes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A batch holds at least this many rounds, or 2 / p for a quantile p below
// 0.2, so that its quantile is not its least value.
constexpr std::size_t least_batch_rounds = 10;
// More batches than this add little: t's quantile is near its limit.
constexpr std::size_t most_batches = 20;
// Batches are merged in pairs while the lag-1 correlation of their
// quantiles is above this, down to least_batches.
constexpr double most_batch_correlation = 0.1;
constexpr std::size_t least_batches = 5;

struct Figure {
    double value = 0;
    double low = 0, high = 0; // the 95 % interval
    double standard_error = 0;
    double degrees_of_freedom = 0; // 0: too few samples for an interval of this kind
    std::size_t launches = 0;      // launches that gave samples
    std::size_t samples = 0;
    bool from_launches() const { return launches >= 2; }
    Interval interval() const { return {value, low, high, degrees_of_freedom > 0}; }
};

// The p-quantile of values: the median, or the ceil(n p)-th smallest, as
// quantile_interval gives it. values must not be empty.
double sample_quantile(std::vector<double> values, double p);

// The balanced quantile of values in groups (groups[i]: the group of
// values[i]): the mean over the groups present of each group's
// p-quantile, so that a group with more values weighs no more, and a
// mixture of groups at two levels gives the mean of the levels, not
// whichever holds the middle value. Without groups, the p-quantile.
double balanced_quantile(const std::vector<double> &values, const std::vector<std::uint32_t> &groups,
                         double p);

// Each value moved by its group's level: times the balanced median over
// its group's median, so that groups at levels of their own read as one
// set, in which only what varies within a group (a slow host) stands out.
// Without groups, the values.
std::vector<double> levelled_by_group(const std::vector<double> &values,
                                      const std::vector<std::uint32_t> &groups);

// A launch's own figure with its order-statistic interval; with groups,
// moved to their balanced quantile.
Interval launch_interval(const std::vector<double> &values, const std::vector<std::uint32_t> &groups,
                         double p);

// The two-sided quantile of Student's t for an interval of `confidence`.
double t_quantile(double degrees_of_freedom, double confidence = interval_confidence);

// The p-quantile of samples in round order with its interval from batch
// quantiles. With fewer than two batches, the order-statistic interval of
// independent draws, and no degrees of freedom.
// With groups (one per value), the batches' and the figure's quantiles are
// balanced_quantile's.
Figure batch_figure(const std::vector<double> &in_round_order, double p = 0.5,
                    const std::vector<std::uint32_t> &groups = {});

// One launch: batch_figure. Several: the mean of the launches' quantiles,
// its interval from their spread.
Figure figure_over_launches(const LaunchSamples &samples, double p = 0.5);
// The same of one figure per launch (a launch's own figure, or a ratio).
Figure figure_over_launch_figures(const std::vector<double> &per_launch);

// The difference a - b of two figures measured in the same rounds:
// a_rounds[r] and b_rounds[r] belong to round r; NaN where a round does
// not count for one of them. The value is the difference of their
// quantiles over the rounds both count in, the standard error from the
// batches' differences, so that the test agrees in direction with the
// value. Two-sided p-value of "no difference", 1 without degrees of freedom.
struct Difference {
    Figure figure;
    double p = 1;
};
Difference paired_difference(const std::vector<double> &a_rounds, const std::vector<double> &b_rounds,
                             double p = 0.5);

// The difference a - b of two figures over the same launches: a_launches[l]
// and b_launches[l] are launch l's own figures, NaN where one of them has
// none. The mean of the launches' differences with a t interval on
// launches - 1 degrees of freedom: a launch's level moves both figures, so
// the pair is compared within each launch.
Difference launch_difference(const std::vector<double> &a_launches, const std::vector<double> &b_launches);

// The change of a figure from `before` to `after`, in percent of before
// (of independent runs): from their standard errors, on the logarithm of
// the ratio, with Welch's degrees of freedom. No degrees of freedom when
// either figure has none or one is not above 0. The interval is of
// `confidence`.
struct Change {
    double percent = 0, low = 0, high = 0;
    double degrees_of_freedom = 0;
    // On the scale the interval is taken on (the logarithm of the ratio, or
    // the unit): the standard error, and the two-sided p of no change.
    double standard_error = 0;
    double p = 1;
};
Change change_between(const Figure &before, const Figure &after, double confidence = interval_confidence);

// The same change as a difference, in percent of one unit of the figures:
// for figures near nothing, where a percentage of before says nothing.
// Needs no figure above 0.
Change difference_between(const Figure &before, const Figure &after, double confidence = interval_confidence);

// A cell's figure as hexlab gives it: in each launch the quiet mode when
// its samples are bimodal (modes.h), then figure_over_launches of what is
// left. With groups, the modes are found on the samples levelled by their
// group (levelled_by_group): a slower code offset is no slow mode.
struct CellFigure {
    Figure figure;
    std::vector<Modes> modes;               // per launch
    std::vector<std::vector<bool>> in_mode; // per launch and sample: counts for the figure
    bool bimodal() const;                   // in any launch
    bool quiet_found() const;               // in every bimodal launch
};
CellFigure cell_figure(const LaunchSamples &samples, double p = 0.5);
