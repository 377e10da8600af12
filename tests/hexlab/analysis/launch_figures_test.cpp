#include "hexlab/analysis/launch_factors.h"
#include "hexlab/analysis/launch_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LaunchFigures, FigureAndIntervalOverTheLaunches) {
    const struct {
        const char *name;
        std::vector<std::vector<double>> launches;
        std::vector<bool> left_out;
        double figure, low, high, between_percent;
        std::size_t counted;
    } cases[] = {
        // The mean of the launches' medians, t's 97.5 % point on launches - 1
        // degrees of freedom (2.776445 on 4, 3.182446 on 3, 4.302653 on 2)
        // times their standard error.
        {"five launches",
         {{10, 10, 10}, {11, 11}, {12}, {13}, {14}},
         {},
         12,
         12 - 2.776445 * std::sqrt(2.5 / 5),
         12 + 2.776445 * std::sqrt(2.5 / 5),
         100.0 * 4 / 12,
         5},
        {"the slowest left out",
         {{10}, {11}, {12}, {13}, {30}},
         {false, false, false, false, true},
         11.5,
         11.5 - 3.182446 * std::sqrt(5.0 / 3 / 4),
         11.5 + 3.182446 * std::sqrt(5.0 / 3 / 4),
         100.0 * 3 / 11.5,
         4},
        {"a launch that timed nothing",
         {{10}, {}, {12}, {14}},
         {},
         12,
         12 - 4.302653 * std::sqrt(4.0 / 3),
         12 + 4.302653 * std::sqrt(4.0 / 3),
         100.0 * 4 / 12,
         3},
    };
    for (const auto &test : cases) {
        const LaunchFigure figure = launch_figure({test.launches}, 0.5, test.left_out);
        EXPECT_DOUBLE_EQ(figure.figure.value, test.figure) << test.name;
        EXPECT_NEAR(figure.figure.low, test.low, 1e-5) << test.name;
        EXPECT_NEAR(figure.figure.high, test.high, 1e-5) << test.name;
        EXPECT_TRUE(figure.figure.interval().exact) << test.name;
        EXPECT_EQ(figure.launches_counted, test.counted) << test.name;
        EXPECT_NEAR(figure.between_percent, test.between_percent, 1e-9) << test.name;
        ASSERT_EQ(figure.launch_figures.size(), test.launches.size()) << test.name;
        for (std::size_t launch = 0; launch < test.launches.size(); ++launch)
            EXPECT_EQ(std::isnan(figure.launch_figures[launch]), test.launches[launch].empty()) << test.name;
    }
    // Each launch's own spread is the within-launch figure.
    const LaunchFigure spread =
        launch_figure({{std::vector<double>(99, 10.0), std::vector<double>(99, 10.0)}}, 0.5);
    EXPECT_EQ(spread.within_percent, 0);
    EXPECT_EQ(launch_figure({}, 0.5).launches_counted, 0u);
}

// Launches slow on processor 2 and quick on processor 1: the processor and
// the probe's figure explain the levels, the busy rounds do not.
TEST(LaunchFigures, LevelsAreMatchedToTheLaunchesCircumstances) {
    const std::vector<double> levels = {1.0, 1.0, 1.1, 1.1, 1.0};
    const LevelsExplained explained =
        explain_levels(levels, {{"busy", {0.1, 0.3, 0.1, 0.3, 0.2}},
                                {"probe", {20, 20.2, 22, 22.2, 20.1}},
                                {"clock", {0.75, 0.75, 0.75, 0.75, 0.75}}, // does not vary
                                {"processor", {1, 1, 2, 2, 1}, true}});
    EXPECT_NEAR(explained.spread, 0.1, 1e-12);
    EXPECT_FALSE(explained.nothing_to_explain());
    ASSERT_EQ(explained.fits.size(), 4u);
    EXPECT_EQ(explained.fits[0].name, "processor"); // the levels are its groups' exactly
    EXPECT_NEAR(explained.fits[0].correlation, 1.0, 1e-12);
    EXPECT_EQ(explained.fits[1].name, "probe");
    EXPECT_GT(explained.fits[1].correlation, 0.99);
    EXPECT_EQ(explained.fits[2].name, "busy");
    EXPECT_NEAR(explained.fits[2].correlation, 0.0, 1e-12);
    EXPECT_EQ(explained.fits[3].name, "clock");
    EXPECT_TRUE(std::isnan(explained.fits[3].correlation));

    // Each launch on a processor of its own: the groups tell nothing.
    EXPECT_TRUE(std::isnan(explain_levels(levels, {{"p", {1, 2, 3, 4, 5}, true}}).fits[0].correlation));
    // Two launches are too few to tell anything by.
    EXPECT_TRUE(std::isnan(explain_levels({1.0, 1.1}, {{"probe", {20, 22}}}).fits[0].correlation));
    // Levels within half a percent leave nothing to explain.
    EXPECT_TRUE(explain_levels({1.0, 1.003, 0.999}, {}).nothing_to_explain());
}

TEST(LaunchFigures, OnlyALaunchFarFromTheOthersIsLeftOut) {
    // [cell][launch]: each launch's figure of three cells.
    auto cells = [](const std::vector<double> &level) {
        std::vector<std::vector<double>> figures;
        for (double base : {5.0, 10.0, 20.0}) {
            std::vector<double> cell;
            for (double factor : level)
                cell.push_back(base * factor);
            figures.push_back(cell);
        }
        return figures;
    };
    const struct {
        const char *name;
        std::vector<double> levels;
        std::vector<bool> left_out;
    } cases[] = {
        {"all alike", {1, 1, 1, 1, 1}, {false, false, false, false, false}},
        {"one slow throughout", {1, 1.001, 0.999, 1.4, 1}, {false, false, false, true, false}},
        {"two slow of five", {1.5, 1, 1, 1.5, 1}, {true, false, false, true, false}},
        {"half slow: no minority", {1.5, 1, 1.5, 1}, {false, false, false, false}},
        {"a spread within the least excess", {1, 1.02, 0.99, 1.01, 1}, {false, false, false, false, false}},
        {"a fast launch stays", {1, 1, 0.6, 1, 1}, {false, false, false, false, false}},
        {"two launches judge nothing", {1, 2}, {false, false}},
    };
    for (const auto &test : cases) {
        const LaunchLevels levels = launch_levels(cells(test.levels));
        EXPECT_EQ(levels.left_out, test.left_out) << test.name;
        ASSERT_EQ(levels.levels.size(), test.levels.size()) << test.name;
    }
    // A cell that some launch did not time says nothing of the levels.
    std::vector<std::vector<double>> figures = cells({1, 1, 1, 1.4});
    figures.push_back({nan, 1, 1, 1});
    EXPECT_EQ(launch_levels(figures).left_out, (std::vector<bool>{false, false, false, true}));

    // Two launches the host slowed, set aside, no longer hide a third that ran
    // 30 % slow beside two clean ones (a default run's launches, 09:10 UTC).
    const std::vector<double> recorded = {0.771, 1.182, 1.0, 1.084, 0.774};
    EXPECT_EQ(launch_levels(cells(recorded)).left_out, (std::vector<bool>(5, false)));
    const std::vector<bool> slowed = {false, true, false, true, false};
    const LaunchLevels aside = launch_levels(cells(recorded), slowed);
    EXPECT_EQ(aside.left_out, (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ(aside.slowed_out, slowed);
}

TEST(LaunchFigures, LaunchesApartBeyondTheirOwnIntervalsAreNamedStates) {
    const struct {
        const char *name;
        std::vector<double> figures, half_widths;
        std::vector<LaunchState> states;
    } cases[] = {
        {"one level", {5.40, 5.41, 5.39}, {0.02, 0.02, 0.02}, {{5.40, 3}}},
        {"two states, the minority low",
         {7.0, 4.4, 7.01, 6.99, 4.41},
         {0.01, 0.01, 0.01, 0.01, 0.01},
         {{4.405, 2}, {7.0, 3}}},
        {"three states", {5, 6, 7, 5}, {0.01, 0.01, 0.01, 0.01}, {{5, 2}, {6, 1}, {7, 1}}},
        // Within four half-widths the launches' own intervals join them.
        {"a gap their intervals cover", {5.0, 5.4}, {0.11, 0.11}, {{5.2, 2}}},
        // Sharp launches 0.5 % apart are no states.
        {"a gap below the least", {10.0, 10.05}, {0.001, 0.001}, {{10.025, 2}}},
        // Near zero a share of the figure is no gap: these print alike.
        {"figures near zero", {0.0001, 0.0004, 0.0002}, {0.00001, 0.00001, 0.00001}, {{0.0002, 3}}},
        {"no launches", {}, {}, {}},
    };
    for (const auto &test : cases) {
        const std::vector<LaunchState> states = launch_states(test.figures, test.half_widths);
        ASSERT_EQ(states.size(), test.states.size()) << test.name;
        for (std::size_t at = 0; at < states.size(); ++at) {
            EXPECT_NEAR(states[at].figure, test.states[at].figure, 1e-9) << test.name;
            EXPECT_EQ(states[at].launches, test.states[at].launches) << test.name;
        }
    }
    // The figure is over the mixture: the mean of all five launches, with an
    // interval that holds both states' share.
    std::vector<std::vector<double>> launches;
    for (double level : {7.0, 4.4, 7.0, 7.0, 4.4})
        launches.push_back(std::vector<double>(20, level));
    const LaunchFigure figure = launch_figure({launches}, 0.5);
    EXPECT_TRUE(figure.in_states());
    EXPECT_NEAR(figure.figure.value, 5.96, 1e-9);
    EXPECT_LT(figure.figure.low, 4.4 + 1);
    EXPECT_GT(figure.figure.high, 7.0 - 0.5);
}

} // namespace
