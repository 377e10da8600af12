#include "hexlab/analysis/launch_figures.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/measure/placements.h"
#include "tests/hexlab/fixtures/fixed_launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(Launches, PoolsTheRoundsAndTakesTheFigureOverTheLaunches) {
    // 2000 ticks a sample: (2000 - 1000) / 100 = 10 ticks, 20 cycles a call.
    std::vector<LaunchRecord> records;
    for (std::uint64_t ticks : {2000, 2010, 1990, 3000, 2000}) {
        LaunchRecord record;
        record.measurement = fixed_launch(std::vector<std::uint64_t>(40, ticks));
        record.processor = static_cast<std::uint32_t>(records.size());
        records.push_back(std::move(record));
    }
    const PooledLaunches pooled = pool_launches(std::move(records), Estimator::median);
    EXPECT_EQ(pooled.first_round, (std::vector<std::size_t>{0, 40, 80, 120, 160}));
    EXPECT_EQ(pooled.measurement.cells[0][0].ticks.size(), 200u);
    EXPECT_EQ(pooled.measurement.layouts.size(), 200u);
    EXPECT_EQ(pooled.processors, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // The fourth launch, half as slow again throughout, is left out: its
    // rounds count as busy, and the figure is that of the other four.
    EXPECT_EQ(pooled.levels.left_out, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(pooled.busyness.busy_rounds, 40u);
    EXPECT_TRUE(std::all_of(pooled.busyness.busy.begin() + 120, pooled.busyness.busy.begin() + 160,
                            [](bool busy) { return busy; }));
    const LaunchFigure &figure = pooled.figures[0][0];
    EXPECT_NEAR(figure.launch_figures[3], 40, 1e-9);
    EXPECT_NEAR(figure.figure.value, 20, 1e-9);
    // Over the four launches counted (20, 20.2, 19.8, 20): t on 3 degrees of
    // freedom times their standard error.
    EXPECT_NEAR(figure.figure.low, 20 - 3.182446 * std::sqrt(0.08 / 3 / 4), 1e-5);
    EXPECT_NEAR(figure.figure.high, 20 + 3.182446 * std::sqrt(0.08 / 3 / 4), 1e-5);
    // The pooled cost carries that figure in ticks at the pooled calibration.
    EXPECT_NEAR(pooled.calibration.summary.median, 0.5, 1e-12);
    EXPECT_NEAR(pooled.costs[0][0].estimate.estimate, 10, 1e-9);
    EXPECT_NEAR(pooled.costs[0][0].figure.value, 10, 1e-9);
    EXPECT_NEAR(pooled.costs[0][0].figure.high, figure.figure.high * 0.5, 1e-9);
}

// The figures are in each launch's own cycles: launches calibrated 12 %
// apart, each steady, give a usable calibration, though the pooled rounds
// spread beyond the unstable mark; one launch's unsteady chain does not.
TEST(Launches, TheRunsCalibrationIsAsUsableAsItsLaunches) {
    const ProbeSample at_half{500, 5500}, at_056{560, 6160};
    // 0.45 to 0.57 ticks a cycle in turn: spread, with no round standing out.
    const std::vector<ProbeSample> unsteady{{500, 5000}, {500, 5300}, {500, 5600}, {500, 5900}, {500, 6200}};
    const struct {
        std::vector<std::vector<ProbeSample>> chains; // per launch, alternating over its rounds
        bool usable;
    } cases[] = {
        {{{at_half}, {at_056}, {at_half}, {at_056}}, true},
        {{{at_half}, unsteady, {at_half}, {at_half}}, false},
    };
    for (const auto &c : cases) {
        std::vector<LaunchRecord> records;
        for (const std::vector<ProbeSample> &chain : c.chains) {
            LaunchRecord record;
            record.measurement = fixed_launch(std::vector<std::uint64_t>(40, 2000));
            for (std::size_t round = 0; round < record.measurement.chain.size(); ++round)
                record.measurement.chain[round] = chain[round % chain.size()];
            records.push_back(std::move(record));
        }
        const PooledLaunches pooled = pool_launches(std::move(records), Estimator::median);
        EXPECT_EQ(pooled.calibration.usable(), c.usable) << pooled.calibration.summary.err_percent;
    }
}

// A cell whose slow mode the watch's reference routine did not see in any
// launch keeps both modes over the launches too, and says so: the modes the
// writers describe are the ones the figure used.
// A launch whose core was shared (its wide adds at half the others' rate)
// is slowed by the host, though its routines ran as the others': the rule
// reads the probe, never the figures. Beside two clean launches it is left
// out of the figures; with fewer it is counted, and the machine was busy.
TEST(Launches, ALaunchOnASharedCoreIsLeftOutOrMakesTheMachineBusy) {
    const struct {
        std::vector<std::uint64_t> wide_ticks;
        std::vector<bool> slowed, left_out;
        std::size_t kept_slowed;
    } cases[] = {
        {{1200, 1200, 2200}, {false, false, true}, {false, false, true}, 0},
        {{1200, 2200, 2200}, {false, true, true}, {false, false, false}, 2},
        {{1200, 1200, 1200}, {false, false, false}, {false, false, false}, 0},
    };
    for (const auto &test : cases) {
        std::vector<LaunchRecord> records;
        for (std::uint64_t wide_ticks : test.wide_ticks) {
            LaunchRecord record;
            record.measurement = fixed_launch(std::vector<std::uint64_t>(40, 2000));
            record.measurement.wide_adds.assign(40, {200, wide_ticks});
            records.push_back(std::move(record));
        }
        const PooledLaunches pooled = pool_launches(std::move(records), Estimator::median);
        // 0.5 ticks a cycle over 0.1 and 0.2 ticks a wide add.
        EXPECT_NEAR(pooled.wide_adds[0], 5, 1e-9);
        EXPECT_EQ(pooled.slowed, test.slowed);
        EXPECT_EQ(pooled.levels.left_out, test.left_out);
        EXPECT_EQ(pooled.levels.slowed_out, test.left_out);
        EXPECT_EQ(pooled.busyness.slowed_launches, test.kept_slowed);
        EXPECT_EQ(pooled.busyness.machine_busy(), test.kept_slowed > 0);
        EXPECT_EQ(pooled.figures[0][0].launches_counted,
                  3 - static_cast<std::size_t>(std::count(test.left_out.begin(), test.left_out.end(), true)));
    }
}

// Three launches of 40 rounds alike, pooled: each round's ticks and the
// watch's reference ticks beside them, by the round's number.
template <typename Ticks, typename Host> PooledLaunches three_launches(Ticks ticks_of, Host host_of) {
    std::vector<LaunchRecord> records;
    for (int launch = 0; launch < 3; ++launch) {
        std::vector<std::uint64_t> ticks;
        std::vector<double> host;
        for (std::uint32_t round = 0; round < 40; ++round) {
            ticks.push_back(ticks_of(round));
            host.push_back(host_of(round));
        }
        LaunchRecord record;
        record.measurement = fixed_launch(ticks);
        record.measurement.round_reference_ticks = host;
        records.push_back(std::move(record));
    }
    return pool_launches(std::move(records), Estimator::median);
}

TEST(Launches, ASlowModeTheHostDidNotExplainStaysCountedOverTheLaunches) {
    const PooledLaunches pooled = three_launches(
        [](std::uint32_t round) -> std::uint64_t { return round % 4 == 3 ? 1600 : 2000 + round % 3; },
        [](std::uint32_t) { return 10.0; });
    const CellCost &cost = pooled.costs[0][0];
    EXPECT_TRUE(cost.modes.bimodal && cost.modes.quiet_found);
    EXPECT_FALSE(cost.modes.host_explained);
    EXPECT_EQ(cost.mode_left_out, 0u);
}

// Too few quick samples in a launch for a quiet mode (5 of 40): the figure
// is the mixture's, and compare holds it against the file only where the
// host's signal rose over the slow samples, the host's state that no cut
// took out, and the slow mode stands as far up as a slow spell of the host.
// A routine's own two states leave the reference as it was.
TEST(Launches, ALaunchWithoutAQuietModeCountsOnlyWhereTheHostCouldExplainIt) {
    const struct {
        const char *name;
        std::uint64_t quick_ticks; // the 5 quick rounds'; the others at 2000
        double host_when_slow;     // the reference's ticks over the 35 slower rounds; 10 over the quick ones
        bool host_explained;
        std::size_t launches_without_quiet_mode;
    } cases[] = {{"the reference as it was", 1600, 10.0, false, 0},
                 {"the reference slower with them", 1600, 20.0, true, 3},
                 {"a slow mode 2 % up", 1960, 20.0, true, 0}};
    for (const auto &test : cases) {
        auto quick = [](std::uint32_t round) { return round % 8 == 7; };
        const PooledLaunches pooled = three_launches(
            [&](std::uint32_t round) { return quick(round) ? test.quick_ticks : 2000 + round % 3; },
            [&](std::uint32_t round) { return quick(round) ? 10.0 : test.host_when_slow; });
        const CellCost &cost = pooled.costs[0][0];
        EXPECT_TRUE(cost.modes.bimodal && !cost.modes.quiet_found) << test.name;
        EXPECT_EQ(cost.modes.host_explained, test.host_explained) << test.name;
        EXPECT_EQ(cost.launches_without_quiet_mode, test.launches_without_quiet_mode) << test.name;
        EXPECT_EQ(cost.mode_left_out, 0u) << test.name;
    }
}

// The host's signal rising with the slow mode cuts it while it is the
// minority; a "quiet mode" of a quarter of the samples is a low tail, and
// both modes count however the host moved.
TEST(Launches, OnlyAMinoritySlowModeIsCutAsTheHosts) {
    const struct {
        const char *name;
        std::uint64_t odd_ticks; // every fourth round; the others at 2000
        std::size_t left_out;    // per launch
    } cases[] = {{"a slow quarter", 2400, 10}, {"a quick quarter", 1600, 0}};
    for (const auto &test : cases) {
        auto odd = [](std::uint32_t round) { return round % 4 == 3; };
        const PooledLaunches pooled = three_launches(
            [&](std::uint32_t round) { return odd(round) ? test.odd_ticks : 2000 + round % 3; },
            [&](std::uint32_t round) { return odd(round) == (test.odd_ticks > 2000) ? 20.0 : 10.0; });
        const CellCost &cost = pooled.costs[0][0];
        EXPECT_TRUE(cost.modes.bimodal && cost.modes.quiet_found) << test.name;
        EXPECT_EQ(cost.mode_left_out, 3 * test.left_out) << test.name;
    }
}

// A later launch's copies and the watch's reference rounds pool as its
// rounds do: the copies' samples follow one another, their rounds numbered
// in the pooled rounds, the reference's ticks one per pooled round.
TEST(Launches, PoolsTheCopiesAndTheWatchOfEveryLaunch) {
    std::vector<LaunchRecord> records;
    for (std::uint64_t ticks : {2000, 2100}) {
        LaunchRecord record;
        record.measurement = fixed_launch(std::vector<std::uint64_t>(10, ticks));
        PlacedCopy copy{0, 1, lab_routines[0], 16};
        record.measurement.copies = {copy};
        PlacedCell cell;
        cell.calls = 100;
        for (std::uint32_t round = 0; round < 10; round += 2) {
            cell.ticks.push_back(ticks + round);
            cell.rounds.push_back(round);
        }
        record.measurement.placed_cells = {{cell}};
        record.measurement.round_reference_ticks.assign(10, static_cast<double>(ticks / 10));
        records.push_back(std::move(record));
    }
    const PooledLaunches pooled = pool_launches(std::move(records), Estimator::median);
    const PlacedCell &cell = pooled.measurement.placed_cells[0][0];
    EXPECT_EQ(cell.ticks,
              (std::vector<std::uint64_t>{2000, 2002, 2004, 2006, 2008, 2100, 2102, 2104, 2106, 2108}));
    EXPECT_EQ(cell.rounds, (std::vector<std::uint32_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));
    std::vector<double> reference(10, 200);
    reference.insert(reference.end(), 10, 210);
    EXPECT_EQ(pooled.measurement.round_reference_ticks, reference);
}

} // namespace
