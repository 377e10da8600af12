/*
 * Checks the plain text table by searching it for expected fragments. Reports are built in three
 * ways: from a small measurement, from costs written by hand, and from the shared fixture with
 * some facts changed. Where figures come from a measurement, add_figures has to run before
 * table_text prints them. The cases cover wrong results, rough calibration, the line naming the
 * fastest routine, and instruction rates against the dispatch width.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/fixed_report.h"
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

    // Nothing but the flag changes, so the differences below come from how the same numbers are
    // printed: 1.0000 becomes about 1.0, and 11.00 becomes ~11.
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
    // Two routines by two texts. The cells stay empty because the costs are handed to the report
    // ready made.
    measurement.cells = {{Cell{}, Cell{}}, {Cell{}, Cell{}}};
    // The same number of ticks fills the whole estimate, so the printed cost follows from it
    // alone.
    auto cost = [](double ticks) {
        CellCost cost;
        cost.timed = true;
        cost.estimate = {ticks, ticks, ticks, true};
        return cost;
    };
    Calibration calibration;
    // At 2 ticks a cycle, 20 and 30 ticks are 10.00 and 15.00 cycles, a factor of 1.50. On the
    // second text 0.4 and 2.4 ticks are 0.20 and 1.20 cycles; the factor would be 6, but the
    // fastest is below one cycle, so the line gives the difference of 1.00.
    calibration.ticks_per_cycle = {2, 2, 2};
    calibration.summary = summarise(calibration.ticks_per_cycle);
    // The outer list goes by text, and each pair is a routine's row and its rank. The costs passed
    // to the report below go the other way, by routine first and then by text.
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

namespace {

// Each row's instructions per call and per cycle; a rate above the core's
// dispatch width is marked, where the width is known; the header names the
// width and where it comes from, or says it is unknown.
TEST(Report, InstructionsPerCallAndPerCycleWithTheDispatchWidth) {
    FixedReport fixed;
    fixed.facts.processor.vendor = "AuthenticAMD";
    // The family is printed in hex, so 0x19 appears as 19h in the header.
    fixed.facts.processor.family = 0x19;
    fixed.measurement.cells[0][0].instructions = 40;  // over 20.20 cycles: 1.98
    fixed.measurement.cells[2][1].instructions = 500; // over 58 cycles: 8.62
    // The counts set above reach the report's figures through this call, and the rankings are then
    // made from the updated costs; the order matters.
    add_figures(fixed.report);
    fixed.report.rankings = rank_texts(fixed.report.costs);
    // Gives the rest of the line from the first match, without its line end, or an empty string
    // when there is no match. An empty string fails the checks that expect a fragment but passes
    // those that expect none, so each row is first checked for something it must contain.
    const auto row_of = [](const std::string &table, const std::string &start) {
        const std::size_t at = table.find(start);
        return at == std::string::npos ? std::string() : table.substr(at, table.find("\r\n", at) - at);
    };
    const std::string name_0 = fixed.measurement.routines[0]->name,
                      name_2 = fixed.measurement.routines[2]->name;
    const std::string table = table_text(fixed.report);
    EXPECT_NE(
        table.find("dispatch width:     6 macro-ops per cycle (AuthenticAMD family 19h model 00h: Zen 3, "
                   "Zen 4; from AMD's Software Optimization Guide for AMD Family 19h Processors)"),
        std::string::npos)
        << table;
    // The two spaces after the name keep out longer names that begin with it, such as those ending
    // in " latency", which go on after one space.
    const std::string counted = row_of(table, name_0 + "  ");
    EXPECT_NE(counted.find(" 40  1.98"), std::string::npos) << counted;
    EXPECT_EQ(counted.find("IPC above"), std::string::npos) << counted;
    const std::string fast = row_of(table, name_2 + "  ");
    EXPECT_NE(fast.find(" -     -"), std::string::npos) << fast; // not counted on "12"
    // Both texts have a row for this routine and row_of takes the first match, so the search
    // starts shortly before the second text's heading. Were the heading absent, substr would throw
    // and the test would fail.
    const std::string above = row_of(table.substr(table.find("\"a|b c/d\"") - 40), name_2 + "  ");
    EXPECT_NE(above.find(" 500  8.62"), std::string::npos) << above;
    EXPECT_NE(above.find("IPC above the dispatch width of 6"), std::string::npos) << above;

    // The report sees this change without being rebuilt, as it refers to the fixture's facts. The
    // rate of 8.62 is still there, but with no known width there is nothing to compare it with, so
    // no row is marked.
    fixed.facts.processor.vendor = "GenuineIntel";
    fixed.facts.processor.family = 6;
    const std::string unknown = table_text(fixed.report);
    EXPECT_NE(unknown.find(
                  "dispatch width:     unknown (GenuineIntel family 06h model 00h: not in hexlab's table)"),
              std::string::npos)
        << unknown;
    EXPECT_EQ(unknown.find("IPC above"), std::string::npos) << unknown;
}

} // namespace
