#include "contestants/roster.h"
#include "hexlab/analysis/analysis.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// --only keeps the named routines, in the lab's order, and nothing else.
TEST(Measure, TimesOnlyTheChosenRoutines) {
    const std::vector<LabText> texts = {{"1", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop", roster[1].name};
    const MeasurementPlan plan{texts, store, 1, 0, 1, 1, false, only};
    const Measurement measurement = measure(plan, {});
    ASSERT_EQ(measurement.routines.size(), 2u);
    EXPECT_STREQ(measurement.routines[0]->name, roster[1].name);
    EXPECT_STREQ(measurement.routines[1]->name, "cpp_loop");
    EXPECT_EQ(measurement.cells[0][0].ticks.size(), 1u);
}

// The pilot sizes samples by the counter's rate the run measured once and
// handed over, so that the header's rate and the pilot's are one figure.
TEST(Measure, PilotTakesTheRateItIsGiven) {
    const std::vector<LabText> texts = {{"1", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop"};
    MeasurementPlan plan{texts, store, 1, 0, 0, 1, false, only, 0, 20};
    plan.tsc_ticks_per_second = 1e9; // far from any real counter's
    const Measurement measurement = measure(plan, {});
    EXPECT_DOUBLE_EQ(measurement.ticks_per_microsecond, 1000);
    EXPECT_GT(measurement.cells[0][0].calls, 0u);
}

} // namespace
