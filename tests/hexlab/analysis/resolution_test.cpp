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

    Options options;
    options.texts = {{"1", 0}, {"2", 0}};
    const RunFacts facts;
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rankings};
    add_figures(report);
    report.resolution = resolution;
    const std::string table = table_text(report);
    EXPECT_NE(table.find("steps by 26 ticks"), std::string::npos) << table;
    EXPECT_NE(table.find("\"1\": not ranked"), std::string::npos) << table;
}

} // namespace
