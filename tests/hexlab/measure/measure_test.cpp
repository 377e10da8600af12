#include "contestants/roster.h"
#include "hexlab/analysis/analysis.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/system/processor_facts.h"
#include "tests/expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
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

// With the code drawn, a contestant runs from its copies and a baseline as
// built; rounds ended by the time budget end at a whole pass of the draws,
// so every offset has as many.
TEST(Measure, DrawnCodeEndsAtAWholePassOfTheOffsets) {
    const std::vector<LabText> texts = {{"ABCDEF01", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop", roster[1].name};
    const PlacedCopies copies(contestant_code());
    MeasurementPlan plan{texts, store, 0, 1, 10, 1, false, only, 0.002};
    plan.code_at = CodeAt::drawn;
    plan.code_copies = copies.copies();
    const Measurement measurement = measure(plan, {});
    EXPECT_EQ(measurement.drawn, (std::vector<bool>{true, false}));
    const std::size_t rounds = measurement.code_placements.size();
    ASSERT_GT(rounds, 0u);
    EXPECT_EQ(rounds, measurement.cells[0][0].ticks.size());
    for (std::uint32_t placement = 0; placement < drawn_placements; ++placement)
        EXPECT_EQ(
            std::count(measurement.code_placements.begin(), measurement.code_placements.end(), placement),
            static_cast<std::ptrdiff_t>(rounds / drawn_placements))
            << placement;
    EXPECT_EQ(rounds % drawn_placements, 0u);
    EXPECT_FALSE(measurement.cells[0][0].wrong());

    // As built, nothing is drawn.
    plan.code_at = CodeAt::built;
    const Measurement built = measure(plan, {});
    EXPECT_TRUE(built.drawn.empty());
    EXPECT_TRUE(built.code_placements.empty());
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

// A later launch takes the first launch's calls per sample; a cell the
// first gave none (it found it wrong) is never timed here, even where this
// launch finds it right: no sampler runs with 0 calls (2^32 of them).
TEST(Measure, ALaterLaunchTimesNoCellTheFirstGaveNoCalls) {
    const std::vector<LabText> texts = {{"1", 0}, {"AB", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop"};
    const MeasurementPlan first_plan{texts, store, 2, 0, 50, 1, false, only};
    Measurement first = measure(first_plan, {});
    first.cells[0][1].calls = 0;
    MeasurementPlan later_plan{texts, store, 2, 0, 50, 1, false, only};
    later_plan.calls_from = &first;
    const Measurement later = measure(later_plan, {});
    EXPECT_EQ(later.cells[0][0].calls, 50u);
    EXPECT_EQ(later.cells[0][0].ticks.size(), 2u);
    EXPECT_TRUE(later.cells[0][1].wrong());
    EXPECT_TRUE(later.cells[0][1].ticks.empty());
}

// Each right cell's instructions per call are single-stepped, and match
// counts made apart from the code: by hand from the listing, and the
// contestants' counts per digit in expectations.json. A wrong cell has none;
// a later launch takes the first launch's.
TEST(Measure, CountsEachCallsInstructionsBySingleStepping) {
    const std::vector<LabText> texts = {{"9", 0}, {"9fA3c", 0}, {"ABCDEF01", 0}};
    const std::uint32_t digits[] = {1, 5, 8};
    const TextStore store(texts);
    const bool ssse3 = read_processor_facts().ssse3;
    const std::vector<std::string> only = {"v_htodw", "Tehex2dw", "mrvhtodw3", "limit_ssse3", "limit_swar"};
    MeasurementPlan plan{texts, store, 1, 0, 1, 1, false, only};
    const std::vector<LimitVerdict> verdicts = {
        {"limit_ssse3", ssse3 ? LimitState::verified : LimitState::skipped, "", 1, 0},
        {"limit_swar", LimitState::wrong, "returns 0", 1, 0}};
    plan.limits = verdicts;
    const Measurement measurement = measure(plan, {});
    const auto row_of = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t row = 0; row < measurement.routines.size(); ++row)
            if (measurement.routines[row]->name == name) return row;
        return std::nullopt;
    };
    // v_htodw on "9", from its listing: mov, mov, mov, xor, and, jz (not
    // taken) before the loop; lea, inc, add, lea, cmovc, mov, lea, and, jnz
    // (not taken: the terminator) once; pop, pop, jmp ecx.
    EXPECT_EQ(measurement.cells[*row_of("v_htodw")][0].instructions, 6u + 9u + 3u);
    // limit_ssse3 has no branch: its 21 instructions and ret 4 on every text.
    for (std::size_t text = 0; ssse3 && text < texts.size(); ++text)
        EXPECT_EQ(measurement.cells[*row_of("limit_ssse3")][text].instructions, 22u) << texts[text].bytes;
    for (const char *name : {"v_htodw", "Tehex2dw", "mrvhtodw3"})
        for (std::size_t text = 0; text < texts.size(); ++text)
            EXPECT_EQ(measurement.cells[*row_of(name)][text].instructions,
                      expectation_of(name)->instructions.at(digits[text]))
                << name << " on " << texts[text].bytes;
    for (std::size_t text = 0; text < texts.size(); ++text)
        EXPECT_EQ(measurement.cells[*row_of("limit_swar")][text].instructions, std::nullopt);

    Measurement first = measurement;
    first.cells[*row_of("v_htodw")][0].instructions = 12345;
    plan.calls_from = &first;
    EXPECT_EQ(measure(plan, {}).cells[*row_of("v_htodw")][0].instructions, 12345u);
}

// --mode both times each chosen routine in both loops, with the latency
// loop's null routine; a latency row computes what its routine does.
TEST(Measure, BothLoopsTimeEachRoutine) {
    const std::vector<LabText> texts = {{"ABCDEF01", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop"};
    MeasurementPlan plan{texts, store, 1, 0, 1, 1, false, only};
    plan.mode = TimingMode::both;
    const Measurement measurement = measure(plan, {});
    ASSERT_EQ(measurement.routines.size(), 3u);
    EXPECT_STREQ(measurement.routines[0]->name, "cpp_loop");
    EXPECT_STREQ(measurement.routines[1]->name, "cpp_loop latency");
    EXPECT_STREQ(measurement.routines[2]->name, "null_routine latency");
    for (const auto &row : measurement.cells) {
        EXPECT_FALSE(row[0].wrong());
        EXPECT_EQ(row[0].ticks.size(), 1u);
    }
    EXPECT_EQ(measurement.cells[1][0].value, 0xABCDEF01u);
    plan.mode = TimingMode::latency;
    EXPECT_EQ(measure(plan, {}).routines.size(), 2u);
}

} // namespace
