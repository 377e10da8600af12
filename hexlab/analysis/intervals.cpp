/*
 * Reduces samples to figures with a standard error, a t interval and, for comparisons, a p-value.
 * Samples within one launch are not treated as independent: they are cut in round order into
 * consecutive batches, and the spread of the batches' quantiles gives the error. With two or more
 * launches, each launch gives one level and the spread between levels is used instead. Where
 * samples carry groups, quantiles are averaged over the groups so that each weighs the same.
 * Figures made this way then feed the before-and-after comparisons, which combine their errors by
 * Welch's rule.
 */
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/statistics.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

double mean_of(const std::vector<double> &values) { return aggregates_of(values).mean; }

double standard_deviation(const std::vector<double> &values) { return aggregates_of(values).stddev; }

// Quantiles near an end need longer batches, so that about two samples are expected beyond them: p
// = 0.1 asks for 2 / 0.1 = 20 rounds, or least_batch_rounds if that is more. The 0.01 floor keeps
// this term from exceeding 200.
std::size_t batch_rounds(double p) {
    const double tail = std::min(p, 1 - p);
    if (tail >= 0.2) return least_batch_rounds;
    return std::max(least_batch_rounds, static_cast<std::size_t>(std::ceil(2 / std::max(tail, 0.01))));
}

template <typename T>
std::vector<T> slice(const std::vector<T> &values, std::size_t first, std::size_t last) {
    // An empty vector stands for "no groups"; the batch's positions would lie past its end.
    if (values.empty()) return {};
    return {values.begin() + static_cast<std::ptrdiff_t>(first),
            values.begin() + static_cast<std::ptrdiff_t>(last)};
}

// The quantile of each of `count` consecutive batches of nearly equal size;
// balanced over the groups where there are groups.
std::vector<double> batch_quantiles(const std::vector<double> &values, std::size_t count, double p,
                                    const std::vector<std::uint32_t> &groups = {}) {
    std::vector<double> quantiles;
    for (std::size_t batch = 0; batch < count; ++batch) {
        // Multiplying before dividing spreads the remainder: 10 values in 3 batches split at 0, 3,
        // 6 and 10. The count must not exceed the number of values, or a batch would be empty and
        // have no quantile.
        const std::size_t first = batch * values.size() / count, last = (batch + 1) * values.size() / count;
        quantiles.push_back(balanced_quantile(slice(values, first, last), slice(groups, first, last), p));
    }
    return quantiles;
}

// Correlation of each value with the one before it, about the common mean. For 1, 2, 3, 4 the
// products sum to 1.25 and the squares to 5, giving 0.25. Constant values give 0, which ends the
// halving in batch_count.
double lag_one_correlation(const std::vector<double> &values) {
    const double mean = mean_of(values);
    double products = 0, squares = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        squares += (values[i] - mean) * (values[i] - mean);
        if (i > 0) products += (values[i] - mean) * (values[i - 1] - mean);
    }
    return squares > 0 ? products / squares : 0;
}

// As many batches as the rounds allow, up to most_batches; then, while
// neighbouring batches still go together (slow phases longer than a
// batch), half as many, twice as long.
std::size_t batch_count(const std::vector<double> &values, double p,
                        const std::vector<std::uint32_t> &groups = {}) {
    // May come out as 0 or 1 for short runs; callers take anything under 2 as too few for a
    // spread. Halving starts only from twice least_batches, so it never takes the count below that
    // minimum.
    std::size_t batches = std::min(most_batches, values.size() / batch_rounds(p));
    while (batches >= 2 * least_batches &&
           lag_one_correlation(batch_quantiles(values, batches, p, groups)) > most_batch_correlation)
        batches /= 2;
    return batches;
}

// Value, standard error and degrees of freedom must be set first, the last above 0, as the t
// distribution is not defined otherwise.
void set_interval(Figure &figure) {
    const double reach = t_quantile(figure.degrees_of_freedom) * figure.standard_error;
    figure.low = figure.value - reach;
    figure.high = figure.value + reach;
}

// Without degrees of freedom, or with a NaN statistic, there is no evidence of a difference, hence
// 1. An infinite statistic gives 0.
double two_sided_p(double t, double degrees_of_freedom) {
    if (!(degrees_of_freedom > 0)) return 1;
    if (!std::isfinite(t)) return std::isnan(t) ? 1 : 0;
    const boost::math::students_t distribution(degrees_of_freedom);
    return std::min(1.0, 2 * boost::math::cdf(boost::math::complement(distribution, std::fabs(t))));
}

// "No difference" for a difference with its standard error: a t test, or
// certain either way where there is no spread.
double difference_p(const Figure &difference) {
    if (difference.standard_error > 0)
        return two_sided_p(difference.value / difference.standard_error, difference.degrees_of_freedom);
    return difference.value == 0 ? 1 : 0;
}

} // namespace

// Takes the value at rank ceil(p·n), counted from 1: for p = 0.1 and 25 values, the third
// smallest. The 1e-9 keeps a product rounded just above a whole number from moving up a rank.
// Outside the median branch, values must not be empty, as the chosen element is read
// unconditionally.
double sample_quantile(std::vector<double> values, double p) {
    if (p == 0.5) return median_of(std::move(values));
    const std::size_t rank = std::max<std::size_t>(
        1, static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()) - 1e-9)));
    const auto nth = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

namespace {

// values[i] in by_group[groups[i]]; groups beyond the values are ignored.
std::vector<std::vector<double>> split_by_group(const std::vector<double> &values,
                                                const std::vector<std::uint32_t> &groups) {
    std::vector<std::vector<double>> by_group;
    for (std::size_t i = 0; i < values.size() && i < groups.size(); ++i) {
        // The outer vector reaches to the highest group number seen, so numbers that do not occur
        // leave empty groups, which the users of the result must pass over.
        if (groups[i] >= by_group.size()) by_group.resize(groups[i] + 1);
        by_group[groups[i]].push_back(values[i]);
    }
    return by_group;
}

// The mean over the groups present of each group's p-quantile.
double mean_of_group_quantiles(const std::vector<std::vector<double>> &by_group, double p) {
    // Each group present weighs the same whatever its size: {10, 10, 10} and {20} have medians 10
    // and 20 and give 15, where the pooled median is 10.
    double sum = 0;
    std::size_t present = 0;
    for (const std::vector<double> &group : by_group) {
        if (group.empty()) continue;
        sum += sample_quantile(group, p);
        ++present;
    }
    return present ? sum / double(present) : 0;
}

} // namespace

double balanced_quantile(const std::vector<double> &values, const std::vector<std::uint32_t> &groups,
                         double p) {
    if (groups.empty()) return sample_quantile(values, p);
    return mean_of_group_quantiles(split_by_group(values, groups), p);
}

// The confidence is two-sided, so half the remainder goes in each tail: 0.95 looks up the point
// with 0.025 above it, about 2.23 at 10 degrees of freedom.
double t_quantile(double degrees_of_freedom, double confidence) {
    const boost::math::students_t distribution(degrees_of_freedom);
    return boost::math::quantile(boost::math::complement(distribution, (1 - confidence) / 2));
}

// Scales each group so that its median meets the mean of the group medians, leaving relative
// scatter within a group as it was. With medians 10 and 20 the centre is 15, so an 11 in the first
// group and a 22 in the second both become 16.5. cell_figure relies on this to keep level
// differences between groups from passing for separate modes.
std::vector<double> levelled_by_group(const std::vector<double> &values,
                                      const std::vector<std::uint32_t> &groups) {
    if (groups.size() != values.size() || values.empty()) return values;
    const std::vector<std::vector<double>> by_group = split_by_group(values, groups);
    std::vector<double> medians;
    // The 0 only holds an empty group's place; no value refers to such a group.
    for (const std::vector<double> &group : by_group)
        medians.push_back(group.empty() ? 0 : median_of(group));
    const double centre = mean_of_group_quantiles(by_group, 0.5);
    std::vector<double> levelled;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double median = medians[groups[i]];
        levelled.push_back(median != 0 ? values[i] * centre / median : values[i]);
    }
    return levelled;
}

Interval launch_interval(const std::vector<double> &values, const std::vector<std::uint32_t> &groups,
                         double p) {
    Interval interval = quantile_interval(values, p);
    if (groups.empty()) return interval;
    // The mixture's order-statistic interval, moved to the balanced figure:
    // each group has a share of the samples, and the mean of their
    // quantiles is about as certain as the quantile of all.
    const double shift = balanced_quantile(values, groups, p) - interval.estimate;
    // Moving all three by the same amount keeps the width: 90, 100, 120 with a balanced figure of
    // 104 becomes 94, 104, 124.
    interval.estimate += shift;
    interval.low += shift;
    interval.high += shift;
    return interval;
}

// Values must be in round order, since batches are runs of neighbours and sorting would destroy
// the slow phases they are meant to capture. With fewer than two batches the interval comes from
// order statistics, and the standard error and degrees of freedom keep their defaults.
Figure batch_figure(const std::vector<double> &in_round_order, double p,
                    const std::vector<std::uint32_t> &groups) {
    Figure figure;
    figure.samples = in_round_order.size();
    figure.launches = in_round_order.empty() ? 0 : 1;
    if (in_round_order.empty()) return figure;
    const std::size_t batches = batch_count(in_round_order, p, groups);
    if (batches < 2) {
        const Interval interval = launch_interval(in_round_order, groups, p);
        figure.value = interval.estimate;
        figure.low = interval.low;
        figure.high = interval.high;
        return figure;
    }
    figure.value = balanced_quantile(in_round_order, groups, p);
    // Dividing by the root of the batch count turns the spread of single batches into the error of
    // the whole: a deviation of 2 over 16 batches gives 0.5, with 15 degrees of freedom.
    figure.standard_error =
        standard_deviation(batch_quantiles(in_round_order, batches, p, groups)) / std::sqrt(double(batches));
    figure.degrees_of_freedom = static_cast<double>(batches - 1);
    set_interval(figure);
    return figure;
}

Figure figure_over_launches(const LaunchSamples &samples, double p) {
    // Indices rather than samples are collected, because groups_of needs a launch's original
    // position after empty launches are passed over.
    std::vector<std::size_t> launches;
    for (std::size_t launch = 0; launch < samples.launches.size(); ++launch)
        if (!samples.launches[launch].empty()) launches.push_back(launch);
    if (launches.size() < 2)
        return launches.empty()
                   ? batch_figure({}, p)
                   : batch_figure(samples.launches[launches[0]], p, samples.groups_of(launches[0]));
    // From two launches on, each counts once however many samples it has: levels 100, 102 and 107
    // give 103 with 2 degrees of freedom. More rounds per launch therefore do not add degrees of
    // freedom; more launches do.
    Figure figure;
    std::vector<double> levels;
    for (const std::size_t launch : launches) {
        levels.push_back(balanced_quantile(samples.launches[launch], samples.groups_of(launch), p));
        figure.samples += samples.launches[launch].size();
    }
    figure.launches = levels.size();
    figure.value = mean_of(levels);
    figure.standard_error = standard_deviation(levels) / std::sqrt(double(levels.size()));
    figure.degrees_of_freedom = static_cast<double>(levels.size() - 1);
    set_interval(figure);
    return figure;
}

// Wraps each figure as a launch with one sample, whose quantile is that figure itself, so the
// spread between launches sets the interval.
Figure figure_over_launch_figures(const std::vector<double> &per_launch) {
    LaunchSamples launches;
    for (double value : per_launch)
        launches.launches.push_back({value});
    return figure_over_launches(launches);
}

Difference paired_difference(const std::vector<double> &a_rounds, const std::vector<double> &b_rounds,
                             double p) {
    std::vector<double> a, b;
    // A round is dropped from both sides when either value is not finite, so equal indices in a
    // and b still mean the same round.
    for (std::size_t round = 0; round < std::min(a_rounds.size(), b_rounds.size()); ++round)
        if (std::isfinite(a_rounds[round]) && std::isfinite(b_rounds[round])) {
            a.push_back(a_rounds[round]);
            b.push_back(b_rounds[round]);
        }
    Difference difference;
    Figure &figure = difference.figure;
    figure.samples = a.size();
    figure.launches = a.empty() ? 0 : 1;
    if (a.empty()) return difference;
    // This is the difference of the quantiles, not the quantile of the differences: {1, 5, 9}
    // against {4, 0, 5} gives 5 - 4 = 1, while the per-round differences -3, 5, 4 have median 4.
    figure.value = sample_quantile(a, p) - sample_quantile(b, p);
    std::vector<double> differences_of_rounds;
    for (std::size_t round = 0; round < a.size(); ++round)
        differences_of_rounds.push_back(a[round] - b[round]);
    // Batch length is judged on the per-round differences, where slowness that adds equally to
    // both sides has cancelled.
    const std::size_t batches = batch_count(differences_of_rounds, p);
    if (batches < 2) {
        figure.low = figure.high = figure.value;
        return difference;
    }
    const std::vector<double> a_batches = batch_quantiles(a, batches, p),
                              b_batches = batch_quantiles(b, batches, p);
    std::vector<double> differences;
    // Both sides use the same batch borders, so a phase shared by a batch drops out before the
    // spread is taken.
    for (std::size_t batch = 0; batch < batches; ++batch)
        differences.push_back(a_batches[batch] - b_batches[batch]);
    figure.standard_error = standard_deviation(differences) / std::sqrt(double(batches));
    figure.degrees_of_freedom = static_cast<double>(batches - 1);
    set_interval(figure);
    difference.p = difference_p(figure);
    return difference;
}

namespace {

// Welch's degrees of freedom of a sum of two variances.
double welch_degrees_of_freedom(double v_before, const Figure &before, double v_after, const Figure &after) {
    // Equal variances of 4 with 10 degrees of freedom each give 64 / (1.6 + 1.6) = 20. Both
    // figures need degrees of freedom above 0, which the callers check; a zero sum would divide
    // zero by zero, so the smaller of the two is returned.
    const double variance = v_before + v_after;
    if (variance == 0) return std::min(before.degrees_of_freedom, after.degrees_of_freedom);
    return variance * variance /
           (v_before * v_before / before.degrees_of_freedom + v_after * v_after / after.degrees_of_freedom);
}

} // namespace

// Works on the logarithm of the ratio and converts back at the end, so the low end cannot fall
// below -100 % and the interval is not symmetric about the change. Going from 100 to 110 gives a
// log ratio of 0.0953 and 10 %. Values that are not above 0 have no usable ratio and return the
// default Change.
Change change_between(const Figure &before, const Figure &after, double confidence) {
    Change change;
    if (!(before.value > 0) || !(after.value > 0)) return change;
    const double log_ratio = std::log(after.value / before.value);
    change.percent = 100 * std::expm1(log_ratio);
    change.low = change.high = change.percent;
    if (!(before.degrees_of_freedom > 0) || !(after.degrees_of_freedom > 0)) return change;
    // The squared relative error approximates the variance of the value's logarithm: an error of 1
    // on 100 gives 0.0001.
    const double v_before = std::pow(before.standard_error / before.value, 2);
    const double v_after = std::pow(after.standard_error / after.value, 2);
    change.degrees_of_freedom = welch_degrees_of_freedom(v_before, before, v_after, after);
    change.standard_error = std::sqrt(v_before + v_after);
    change.p = difference_p({log_ratio, 0, 0, change.standard_error, change.degrees_of_freedom});
    // Comes after p is set: without spread, difference_p has already decided 0 or 1, and the
    // interval stays a single point.
    if (v_before + v_after == 0) return change;
    const double reach = t_quantile(change.degrees_of_freedom, confidence) * std::sqrt(v_before + v_after);
    change.low = 100 * std::expm1(log_ratio - reach);
    change.high = 100 * std::expm1(log_ratio + reach);
    return change;
}

// Takes the plain difference times 100, so shares of 0.25 and 0.27 differ by 2 points in the
// percent field. Unlike change_between it accepts zero and negative values, and uses absolute
// rather than relative errors.
Change difference_between(const Figure &before, const Figure &after, double confidence) {
    Change change;
    const double difference = after.value - before.value;
    change.percent = change.low = change.high = 100 * difference;
    if (!(before.degrees_of_freedom > 0) || !(after.degrees_of_freedom > 0)) return change;
    const double v_before = before.standard_error * before.standard_error;
    const double v_after = after.standard_error * after.standard_error;
    change.degrees_of_freedom = welch_degrees_of_freedom(v_before, before, v_after, after);
    change.standard_error = std::sqrt(v_before + v_after);
    change.p = difference_p({difference, 0, 0, change.standard_error, change.degrees_of_freedom});
    if (v_before + v_after == 0) return change;
    const double reach = t_quantile(change.degrees_of_freedom, confidence) * std::sqrt(v_before + v_after);
    change.low = 100 * (difference - reach);
    change.high = 100 * (difference + reach);
    return change;
}

bool CellFigure::bimodal() const {
    return std::any_of(modes.begin(), modes.end(), [](const Modes &m) { return m.bimodal; });
}

// Launches with a single mode pass, and so does a cell without launches.
bool CellFigure::quiet_found() const {
    return std::all_of(modes.begin(), modes.end(),
                       [](const Modes &m) { return !m.bimodal || m.quiet_found; });
}

CellFigure cell_figure(const LaunchSamples &samples, double p) {
    CellFigure cell;
    LaunchSamples quiet;
    for (std::size_t index = 0; index < samples.launches.size(); ++index) {
        const std::vector<double> &launch = samples.launches[index];
        const std::vector<std::uint32_t> &groups = samples.groups_of(index);
        // Levelled values serve just to find and mark modes; the samples kept below are the
        // original ones, since the figure balances the groups itself.
        const std::vector<double> levelled = levelled_by_group(launch, groups);
        cell.modes.push_back(find_modes(levelled));
        cell.in_mode.push_back(quiet_mode_marks(levelled, cell.modes.back()));
        std::vector<double> kept;
        std::vector<std::uint32_t> kept_groups;
        for (std::size_t i = 0; i < launch.size(); ++i)
            if (cell.in_mode.back()[i]) {
                kept.push_back(launch[i]);
                if (i < groups.size()) kept_groups.push_back(groups[i]);
            }
        // Added even when empty, so that launches and their groups stay matched by index;
        // figure_over_launches skips the empty ones.
        quiet.launches.push_back(std::move(kept));
        if (!samples.groups.empty()) quiet.groups.push_back(std::move(kept_groups));
    }
    cell.figure = figure_over_launches(quiet, p);
    return cell;
}

// Pairs launches by index and ignores the longer side's surplus, so effects shared by a pair
// cancel. Launches 10, 12, 14 against 9, 10, 11 give differences 1, 2, 3: a value of 2 with 2
// degrees of freedom. A single pair yields a point interval and leaves p at its default.
Difference launch_difference(const std::vector<double> &a_launches, const std::vector<double> &b_launches) {
    std::vector<double> differences;
    for (std::size_t launch = 0; launch < a_launches.size() && launch < b_launches.size(); ++launch)
        if (std::isfinite(a_launches[launch]) && std::isfinite(b_launches[launch]))
            differences.push_back(a_launches[launch] - b_launches[launch]);
    Difference difference;
    Figure &figure = difference.figure;
    figure.launches = figure.samples = differences.size();
    if (differences.empty()) return difference;
    figure.value = std::accumulate(differences.begin(), differences.end(), 0.0) / double(differences.size());
    figure.low = figure.high = figure.value;
    if (differences.size() < 2) return difference;
    figure.standard_error = standard_deviation(differences) / std::sqrt(double(differences.size()));
    figure.degrees_of_freedom = static_cast<double>(differences.size() - 1);
    set_interval(figure);
    difference.p = difference_p(figure);
    return difference;
}
