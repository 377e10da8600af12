#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/resolution.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The counter's step over the calls per sample: a figure per call cannot
// resolve less, and texts with figures that coarse are not ranked.
TEST(Resolution, ACoarseCounterLeavesItsTextsUnranked) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    measurement.references.resize(2);
    Cell cell;
    cell.calls = 1;
    cell.ticks = {52, 78, 52, 52};
    measurement.cells = {{cell, cell}, {cell, cell}};
    measurement.cells[0][1].calls = measurement.cells[1][1].calls = 1000;
    measurement.cells[0][1].ticks = measurement.cells[1][1].ticks = {26000, 26026, 26052, 26000};
    measurement.null_ticks = {{26, 26, 26, 26}, {260, 260, 260, 286}};
    measurement.null_calls = {1, 1000};
    measurement.null_short_calls = measurement.null_calls;
    measurement.null_short_ticks = {{}, {}};
    const auto costs = cell_costs(measurement);
    const CounterResolution resolution = counter_resolution(measurement, costs);
    EXPECT_EQ(resolution.step, 26u);
    EXPECT_EQ(resolution.coarse, (std::vector<bool>{true, false}));
    EXPECT_DOUBLE_EQ(resolution.coarsest_ticks, 26);
    const auto rankings = resolved_rankings(rank_texts(costs), resolution);
    EXPECT_TRUE(rankings[0].empty());
    EXPECT_EQ(rankings[1].size(), 2u);

    RunSettings options;
    options.texts = {{"1", 0}, {"2", 0}};
    const RunFacts facts;
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rankings};
    add_figures(report);
    report.resolution = resolution;
    const std::string table = table_text(report);
    EXPECT_NE(table.find("steps by 26 ticks"), std::string::npos) << table;
    EXPECT_NE(table.find("\"1\": not ranked"), std::string::npos) << table;
}

// An interval narrower than the counter's step over a cell's calls, or
// around a figure below one step, is the counter's rounding: none is given
// (one call a sample, its samples 0 or 27 ticks, gave "0.00 +-0.00").
TEST(Resolution, NoIntervalTheCounterCannotResolve) {
    const struct {
        std::uint32_t calls;
        double estimate, low, high;
        bool kept;
    } cases[] = {
        {1, 0, 0, 0, false},              // the case seen: a slow mode of one step left out
        {1, 27, 27, 27, false},           // every sample one step
        {1, 40, 20, 60, false},           // half-width 20 below the step of 27
        {1, 54, 20, 81, true},            // half-width 34, above it
        {1, 20, -20, 60, false},          // a figure below one step
        {1000, 24.3, 24.25, 24.35, true}, // 0.027 ticks a call, below the half-width
        {1000, 0.01, 0.0, 0.5, false},    // the figure below one step of 0.027
    };
    for (const auto &c : cases) {
        Measurement measurement;
        Cell cell;
        cell.calls = c.calls;
        measurement.cells = {{cell}};
        CellCost cost;
        cost.timed = true;
        cost.estimate = {c.estimate, c.low, c.high, true};
        cost.figure.value = c.estimate;
        cost.figure.low = c.low;
        cost.figure.high = c.high;
        cost.figure.degrees_of_freedom = 10;
        std::vector<std::vector<CellCost>> costs = {{cost}};
        CounterResolution resolution;
        resolution.step = 27;
        drop_unresolved_intervals(costs, measurement, resolution);
        EXPECT_EQ(costs[0][0].estimate.exact, c.kept) << c.calls << " " << c.estimate;
        EXPECT_EQ(costs[0][0].figure.degrees_of_freedom > 0, c.kept) << c.calls << " " << c.estimate;
        EXPECT_EQ(costs[0][0].estimate.estimate, c.estimate);
    }
}

} // namespace
