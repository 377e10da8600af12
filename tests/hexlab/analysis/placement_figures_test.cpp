#include "contestants/contestants.h"
#include "hexlab/analysis/report.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/placements.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Three placements of one routine on one text with known samples, one of
// them wrong on a second text.
TEST(PlacementFigures, OverTheTimedPlacementsAndWhatARankingTakes) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0]};
    measurement.references = {std::nullopt};
    Cell built;
    built.ticks = {110, 110, 110};
    built.calls = 10;
    measurement.cells = {{built, built}};
    measurement.null_ticks = {{10, 10, 10}, {10, 10, 10}};
    measurement.null_calls = {10, 10};
    for (std::size_t placement = 0; placement < 3; ++placement)
        measurement.copies.push_back({0, placement, lab_routines[0], 0});
    // 10 calls a sample, less the null routine's 10 ticks: 8, 12 and 20 ticks a call.
    measurement.placed_cells = {{{"", {90, 90, 95}, {0, 1, 2}, 10}, {"", {90}, {0}, 10}},
                                {{"", {130, 120, 130}, {0, 1, 2}, 10}, {"", {130}, {0}, 10}},
                                {{"", {210, 210, 200}, {0, 1, 2}, 10}, {"result wrong", {}, {}, 10}}};
    RunSettings options;
    options.calls = 10;
    options.placements = true;
    const RunFacts facts;
    Report report{options, facts, measurement, calibrate(measurement), cell_costs(measurement), {}, {}};
    add_figures(report);

    const PlacementFigures &figures = report.placements[0][0];
    EXPECT_EQ(figures.copies, 3u);
    EXPECT_EQ(figures.timed, 3u);
    EXPECT_DOUBLE_EQ(figures.minimum, 8);
    EXPECT_DOUBLE_EQ(figures.median, 12);
    EXPECT_DOUBLE_EQ(figures.maximum, 20);
    EXPECT_DOUBLE_EQ(figures.spread_percent, 100);

    const PlacementFigures &partly_wrong = report.placements[0][1];
    EXPECT_EQ(partly_wrong.timed, 2u);
    EXPECT_EQ(partly_wrong.wrong, (std::vector<std::string>{placements()[2].name}));
    EXPECT_DOUBLE_EQ(partly_wrong.median, 10);

    double ticks = 0;
    ASSERT_TRUE(ranking_ticks(report, 0, 0, ticks));
    EXPECT_DOUBLE_EQ(ticks, 10) << "as built";
    options.rank_by = RankBy::placements;
    ASSERT_TRUE(ranking_ticks(report, 0, 0, ticks));
    // The copies' mean in each round, 40/3, 39/3 and 39.5/3: the median over rounds.
    EXPECT_DOUBLE_EQ(ticks, 39.5 / 3);
    EXPECT_FALSE(ranking_ticks(report, 0, 1, ticks)) << "a wrong placement leaves no figure to rank by";
}

// One routine over 40 rounds, every fourth round 60 % slower: a bimodal
// cell, and a copy sampled in every round with the same samples.
TEST(PlacementFigures, CopiesAndOriginalsUnderOneRuleOfModesAndBusyRounds) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0]};
    measurement.references = {std::nullopt};
    Cell built;
    built.calls = 100;
    PlacedCell copy{"", {}, {}, 100};
    for (std::uint32_t round = 0; round < 40; ++round) {
        built.ticks.push_back(round % 4 == 3 ? 1600 : 1000 + round % 3);
        copy.rounds.push_back(round);
    }
    copy.ticks = built.ticks;
    measurement.cells = {{built}};
    measurement.null_ticks = {std::vector<std::uint64_t>(40, 100)};
    measurement.null_calls = {100};
    measurement.copies.push_back({0, 1, lab_routines[0], 0});
    measurement.placed_cells = {{copy}};

    for (const std::vector<bool> &busy : {std::vector<bool>{}, std::vector<bool>(40, false)}) {
        const CellCost original = cell_costs(measurement, busy)[0][0];
        const CellCost placed = placed_cost(measurement, 0, 0, Estimator::median, busy);
        EXPECT_TRUE(original.modes.bimodal && original.modes.quiet_found);
        EXPECT_EQ(original.mode_left_out, 10u);
        EXPECT_NEAR(original.estimate.estimate, 9.01, 1e-9); // (1001 - 100) / 100, of the quiet mode
        EXPECT_EQ(placed.kept, original.kept);
        EXPECT_DOUBLE_EQ(placed.estimate.estimate, original.estimate.estimate);
        EXPECT_DOUBLE_EQ(placed.estimate.high, original.estimate.high);
    }
    // Busy rounds leave out a copy's samples of them as they do the original's.
    std::vector<bool> busy(40, false);
    for (std::size_t round = 4; round < 9; ++round)
        busy[round] = true;
    const CellCost original = cell_costs(measurement, busy)[0][0];
    const CellCost placed = placed_cost(measurement, 0, 0, Estimator::median, busy);
    EXPECT_EQ(original.busy_left_out, 5u);
    EXPECT_EQ(placed.busy_left_out, 5u);
    EXPECT_EQ(placed.kept, original.kept);
    EXPECT_FALSE(placed.kept[5]);

    // The watch's reference routine as quick in the slow rounds as in the
    // others: the slow mode is the routine's own state, and both count, for
    // the copy as for the original; slower with them: the host's, and cut.
    for (const bool host_slower : {false, true}) {
        measurement.round_reference_ticks.clear();
        for (std::uint32_t round = 0; round < 40; ++round)
            measurement.round_reference_ticks.push_back(host_slower && round % 4 == 3 ? 16 : 10);
        const CellCost own = cell_costs(measurement)[0][0];
        const CellCost own_placed = placed_cost(measurement, 0, 0, Estimator::median);
        EXPECT_EQ(own.modes.host_explained, host_slower);
        EXPECT_EQ(own.mode_left_out, host_slower ? 10u : 0u);
        EXPECT_EQ(own_placed.kept, own.kept);
        // The median of all 40 lies between 1001 and 1002 ticks; of the quiet mode, 1001.
        if (host_slower)
            EXPECT_NEAR(own.estimate.estimate, 9.01, 1e-9);
        else
            EXPECT_TRUE(own.estimate.estimate >= 9.01 && own.estimate.estimate <= 9.02)
                << own.estimate.estimate;
    }
}

} // namespace
