#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/small_measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Report, WrongResultReplacesTheCountsAndUnstableCalibrationIsSaid) {
    RunSettings options;
    options.samples = 3;
    options.texts = {{"12", 0}};
    RunFacts facts;
    facts.processor.brand = "Test CPU";
    const Measurement measurement = small_measurement();
    const auto costs = cell_costs(measurement);
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rank_texts(costs)};
    add_figures(report);
    const std::string table = table_text(report);
    EXPECT_NE(table.find("Test CPU"), std::string::npos);
    EXPECT_NE(table.find("WRONG: 0x00000001, expected 0x00000002"), std::string::npos) << table;
    EXPECT_NE(table.find("1.0000 ticks per core cycle"), std::string::npos) << table;
    EXPECT_NE(table.find("11.00"), std::string::npos) << table;

    report.calibration.summary.unstable = true;
    const std::string rough = table_text(report);
    EXPECT_NE(rough.find("unstable: about 1.0 ticks per core cycle"), std::string::npos) << rough;
    EXPECT_EQ(rough.find("1.0000"), std::string::npos) << rough; // no precise figure
    EXPECT_NE(rough.find("~11"), std::string::npos) << rough;
}

// Under the table, one line per text: the fastest, then the next rank and
// by what factor; over a cost below one cycle a factor says nothing, so the
// difference is given.
TEST(Report, FastestLineGivesTheFactorOrNearZeroTheDifference) {
    RunSettings options;
    options.texts = {{"A", 0}, {"B", 0}};
    const RunFacts facts;
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    measurement.references.resize(2);
    measurement.cells = {{Cell{}, Cell{}}, {Cell{}, Cell{}}};
    auto cost = [](double ticks) {
        CellCost cost;
        cost.timed = true;
        cost.estimate = {ticks, ticks, ticks, true};
        return cost;
    };
    Calibration calibration;
    calibration.ticks_per_cycle = {2, 2, 2};
    calibration.summary = summarise(calibration.ticks_per_cycle);
    const std::vector<std::vector<Ranked>> rankings = {{{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}};
    const Report report{
        options,    facts,   measurement, calibration, {{cost(20), cost(0.4)}, {cost(30), cost(2.4)}},
        Busyness{}, rankings};
    const std::string table = table_text(report);
    const std::string first = lab_routines[0].name, second = lab_routines[1].name;
    EXPECT_NE(table.find("\"A\": fastest " + first + " (10.00), then " + second + " (15.00): 1.50x\r\n"),
              std::string::npos)
        << table;
    EXPECT_NE(
        table.find("\"B\": fastest " + first + " (0.20), then " + second + " (1.20): 1.00 cycles more\r\n"),
        std::string::npos)
        << table;
}

} // namespace
