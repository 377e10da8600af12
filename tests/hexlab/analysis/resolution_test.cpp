#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/intervals.h"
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
// around a figure below one step, is the counter's rounding: the estimate
// is marked not exact (one call a sample, its samples 0 or 27 ticks, gave
// "0.00 +-0.00"). The figure over launches keeps an interval of at least
// one step each side: launches that agreed to a thousandth of a tick, and
// figures within a step of zero (v_htodw on "9" at 0.00 with a 26-tick
// step), had made compare call the row unjudgeable.
TEST(Resolution, TheCountersStepBoundsAnInterval) {
    const struct {
        std::uint32_t calls;
        double estimate, low, high;
        bool exact;
        double figure_low, figure_high;
    } cases[] = {
        {1, 0, 0, 0, false, -27, 27},                      // a slow mode of one step left out
        {1, 27, 27, 27, false, 0, 54},                     // every sample one step
        {1, 40, 20, 60, false, 13, 67},                    // half-width 20 below the step of 27
        {1, 54, 20, 81, true, 20, 81},                     // half-width 34, above it
        {1, 20, -20, 60, false, -20, 60},                  // a figure below one step, wider already
        {1000, 24.3, 24.25, 24.35, true, 24.25, 24.35},    // 0.027 ticks a call, below the half-width
        {1000, 24.3, 24.29, 24.31, false, 24.273, 24.327}, // launches closer than the step
        {1000, 0.01, 0.0, 0.5, false, -0.017, 0.5},        // the figure below one step of 0.027
        {1000, 0.002, 0.001, 0.003, false, -0.025, 0.029}, // a figure of nothing, launches agreeing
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
        cost.figure.standard_error = (c.high - c.low) / 4;
        cost.figure.degrees_of_freedom = 10;
        std::vector<std::vector<CellCost>> costs = {{cost}};
        CounterResolution resolution;
        resolution.step = 27;
        drop_unresolved_intervals(costs, measurement, resolution);
        const Figure &figure = costs[0][0].figure;
        EXPECT_EQ(costs[0][0].estimate.exact, c.exact) << c.calls << " " << c.estimate;
        EXPECT_EQ(costs[0][0].estimate.estimate, c.estimate);
        EXPECT_GT(figure.degrees_of_freedom, 0) << c.calls << " " << c.estimate;
        EXPECT_NEAR(figure.low, c.figure_low, 1e-9) << c.calls << " " << c.estimate;
        EXPECT_NEAR(figure.high, c.figure_high, 1e-9) << c.calls << " " << c.estimate;
        // The standard error reaches the interval it gives, so compare's change sees the step.
        EXPECT_GE(figure.standard_error * t_quantile(figure.degrees_of_freedom) + 1e-9,
                  (c.figure_high - c.figure_low) / 2)
            << c.calls << " " << c.estimate;
    }
}

} // namespace
