#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/launch_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Samples of a routine whose code sat at two offsets, one fast and one
// slow, in unequal numbers: the balanced figure is the mean of the two
// offsets' medians whatever their shares, where the median of the mixture
// jumps to whichever offset holds the middle sample.
TEST(Intervals, BalancedOverGroups) {
    const std::vector<double> values = {5, 5.1, 5, 6, 6.1, 5.05, 6};
    const std::vector<std::uint32_t> groups = {0, 0, 0, 1, 1, 0, 1};
    EXPECT_DOUBLE_EQ(balanced_quantile(values, groups, 0.5), (5.025 + 6) / 2);
    EXPECT_DOUBLE_EQ(balanced_quantile(values, {}, 0.5), 5.1);
    // Groups left empty count for nothing.
    EXPECT_DOUBLE_EQ(balanced_quantile({4, 8}, {0, 3}, 0.5), 6);
    EXPECT_DOUBLE_EQ(balanced_quantile({1, 2, 3, 7}, {2, 2, 2, 0}, 0.1), (1 + 7) / 2.0);

    // Rounds drawn over four offsets in passes, each at its own level: the
    // batches of a launch hold every offset, so the batch figures agree and
    // the interval is narrow, around the mean of the levels.
    std::vector<double> rounds;
    std::vector<std::uint32_t> placements;
    const double levels[] = {5.4, 5.4, 6.0, 6.0};
    const std::uint32_t order[] = {2, 0, 3, 1, 1, 3, 0, 2};
    for (std::size_t round = 0; round < 200; ++round) {
        placements.push_back(order[round % 8]);
        rounds.push_back(levels[placements.back()] + 0.01 * double(round % 3));
    }
    const Figure within = batch_figure(rounds, 0.5, placements);
    EXPECT_NEAR(within.value, 5.71, 1e-9);
    EXPECT_GT(within.degrees_of_freedom, 0);
    EXPECT_LT(within.high - within.low, 0.05);
    EXPECT_GT(within.low, 5.6);

    // Over launches: each launch's level is its balanced figure.
    LaunchSamples launches{{{5, 6, 5, 6, 6}, {5, 5, 5, 6}}, {{0, 1, 0, 1, 1}, {0, 0, 0, 1}}};
    const Figure over = figure_over_launches(launches);
    EXPECT_DOUBLE_EQ(over.value, 5.5);
    EXPECT_EQ(over.launches, 2u);
    const LaunchFigure launch = launch_figure(launches, 0.5);
    ASSERT_EQ(launch.launch_figures.size(), 2u);
    EXPECT_DOUBLE_EQ(launch.launch_figures[0], 5.5);
    EXPECT_DOUBLE_EQ(launch.launch_figures[1], 5.5);
}

TEST(Intervals, KnownEnds) {
    // Twenty batches of ten rounds, alternately 9 and 11: batch medians
    // 9, 11, ...; their standard deviation 1.026, the standard error 0.229,
    // t = 2.093 on 19 degrees of freedom.
    std::vector<double> rounds;
    for (std::size_t round = 0; round < 200; ++round)
        rounds.push_back((round / 10) % 2 == 0 ? 9 : 11);
    const Figure within = batch_figure(rounds);
    EXPECT_DOUBLE_EQ(within.value, 10);
    EXPECT_DOUBLE_EQ(within.degrees_of_freedom, 19);
    EXPECT_NEAR(within.standard_error, std::sqrt(20.0 / 19) / std::sqrt(20.0), 1e-12);
    EXPECT_NEAR(within.high - within.value, 2.0930240544 * within.standard_error, 1e-9);
    EXPECT_NEAR(within.value - within.low, within.high - within.value, 1e-12);

    // Three launches at 10, 11 and 12: the mean 11, standard error 1 / sqrt 3,
    // t = 4.303 on 2 degrees of freedom.
    const Figure over = figure_over_launches({{{10, 10, 10}, {11, 11}, {12, 12, 12, 12}}});
    EXPECT_EQ(over.launches, 3u);
    EXPECT_DOUBLE_EQ(over.value, 11);
    EXPECT_DOUBLE_EQ(over.degrees_of_freedom, 2);
    EXPECT_NEAR(over.low, 11 - 4.3026527297 / std::sqrt(3.0), 1e-9);
    EXPECT_NEAR(over.high, 11 + 4.3026527297 / std::sqrt(3.0), 1e-9);
    // One launch, and empty launches, are the single-launch case.
    EXPECT_EQ(figure_over_launches({{{}, rounds, {}}}).launches, 1u);
    EXPECT_DOUBLE_EQ(figure_over_launches({{{}, rounds, {}}}).high, within.high);

    // Too few rounds for two batches: the order-statistic interval, no
    // degrees of freedom.
    const Figure few = batch_figure({5, 1, 4, 2, 3});
    EXPECT_DOUBLE_EQ(few.value, 3);
    EXPECT_DOUBLE_EQ(few.degrees_of_freedom, 0);
    EXPECT_DOUBLE_EQ(few.low, 1);
    EXPECT_DOUBLE_EQ(few.high, 5);
}

TEST(Intervals, DifferencesAndChangesTakeTheRightEndsAndDirection) {
    std::vector<double> a, b;
    for (std::size_t round = 0; round < 200; ++round) {
        a.push_back(10 + ((round / 10) % 2 == 0 ? 0.1 : -0.1));
        b.push_back(11);
    }
    const Difference dearer = paired_difference(b, a), cheaper = paired_difference(a, b);
    EXPECT_DOUBLE_EQ(dearer.figure.value, 1);
    EXPECT_DOUBLE_EQ(cheaper.figure.value, -1);
    EXPECT_DOUBLE_EQ(dearer.figure.low, -cheaper.figure.high);
    EXPECT_LT(dearer.p, 1e-10);
    EXPECT_DOUBLE_EQ(dearer.p, cheaper.p);
    EXPECT_DOUBLE_EQ(paired_difference(a, a).p, 1);

    // 10 +- 0.1 (se) against 11 +- 0.2, each on 9 degrees of freedom: the
    // change is +10 %, its ends those of the log ratio, the slower one's
    // above and the faster one's below.
    Figure before, after;
    before.value = 10, before.standard_error = 0.1, before.degrees_of_freedom = 9;
    after.value = 11, after.standard_error = 0.2, after.degrees_of_freedom = 9;
    const Change change = change_between(before, after);
    EXPECT_NEAR(change.percent, 10, 1e-9);
    const double se = std::sqrt(0.01 * 0.01 + (0.2 / 11) * (0.2 / 11));
    const double df = std::pow(se, 4) / (std::pow(0.01, 4) / 9 + std::pow(0.2 / 11, 4) / 9);
    EXPECT_NEAR(change.degrees_of_freedom, df, 1e-9);
    EXPECT_NEAR(change.low, 100 * (1.1 * std::exp(-t_quantile(df) * se) - 1), 1e-9);
    EXPECT_NEAR(change.high, 100 * (1.1 * std::exp(t_quantile(df) * se) - 1), 1e-9);
    const Change back = change_between(after, before);
    EXPECT_NEAR(back.high, 100 * (1 / (1 + change.low / 100) - 1), 1e-9);
    before.degrees_of_freedom = 0;
    EXPECT_DOUBLE_EQ(change_between(before, after).degrees_of_freedom, 0);
}

// Where n p is a whole number the quantile is that rank's value, not the
// next one; between ranks it is the one above.
TEST(Intervals, QuantileAtAWholeRankIsThatRank) {
    const std::vector<double> values{7, 3, 10, 1, 5, 9, 2, 8, 6, 4};
    const struct {
        double p;
        double value;
    } cases[] = {{0.1, 1},   {0.2, 2},  {0.25, 3},  {0.9, 9}, {0.85, 9},
                 {0.95, 10}, {1.0, 10}, {0.5, 5.5}, {0.0, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(sample_quantile(values, c.p), c.value) << c.p;
    EXPECT_EQ(sample_quantile({4, 1, 3, 2, 5}, 0.5), 3);
    EXPECT_EQ(sample_quantile({4, 1, 3, 2, 5}, 0.6), 3);
    EXPECT_EQ(sample_quantile({4, 1, 3, 2, 5}, 0.8), 4);
}

} // namespace
