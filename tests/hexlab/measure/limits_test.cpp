#include "hexlab/measure/limits/limits.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/references.h"
#include "hexlab/system/processor_facts.h"
#include "verification/routine_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every baseline this processor can run passes the check a routine of one's
// own takes (the edge-case table, every text of one and two bytes, random
// texts), on both targets; only those it cannot run are skipped.
TEST(LimitBaselines, PassTheCheckWhereTheProcessorRunsThem) {
    const ProcessorFacts processor = read_processor_facts();
    const std::vector<LimitVerdict> verdicts = check_limit_routines(processor, {"ABCDEF01", "9fA3c2E1z"}, 7);
    ASSERT_EQ(verdicts.size(), limit_routines().size());
    for (std::size_t row = 0; row < verdicts.size(); ++row) {
        const LimitRoutine &routine = limit_routines()[row];
        const LimitVerdict &verdict = verdicts[row];
        EXPECT_EQ(verdict.name, routine.name);
        if (!processor_has(processor, routine.needs)) {
            EXPECT_EQ(verdict.state, LimitState::skipped) << routine.name;
            EXPECT_NE(verdict.why.find(instruction_set_name(routine.needs)), std::string::npos);
            continue;
        }
        EXPECT_EQ(verdict.state, LimitState::verified) << routine.name << ": " << verdict.why;
        EXPECT_GT(verdict.texts, 255u * 256u) << routine.name;
    }
}

// The guard page holds a baseline to the bytes past the end it declares:
// each reads the 8 bytes at a text's start, 7 past the end of an empty
// one, and is caught when it claims one fewer.
TEST(LimitBaselines, CaughtReadingPastWhatTheyDeclare) {
    const ProcessorFacts processor = read_processor_facts();
    for (const LimitRoutine &routine : limit_routines()) {
        if (!processor_has(processor, routine.needs)) continue;
        ASSERT_GT(routine.bytes_past_end, 0u);
        const auto entry = reinterpret_cast<std::uintptr_t>(routine.routine);
        const RoutineUnderCheck subject{routine.routine, entry, entry + 4096, family_model(routine.family),
                                        routine.bytes_past_end - 1};
        const RoutineCheck check = check_routine(subject, {""}, 1, 0);
        EXPECT_NE(check.failure.find("past the byte that ends its reading"), std::string::npos)
            << routine.name << ": " << check.failure;
    }
}

TEST(LimitBaselines, ReferencesAreTheirFamilies) {
    for (const LimitRoutine &routine : limit_routines()) {
        const auto reference = reference_for(routine.name);
        ASSERT_TRUE(reference) << routine.name;
        EXPECT_STREQ(reference->family, routine.family);
    }
}

// A launch takes the run's verdicts by word; words that do not fit the
// baselines are refused with the reason. --only checks only those named.
TEST(LimitBaselines, VerdictsGoToTheLaunchesAndBack) {
    std::vector<LimitVerdict> verdicts;
    for (const LimitRoutine &routine : limit_routines())
        verdicts.push_back({routine.name, LimitState::verified, "", 1, 0});
    verdicts[1].state = LimitState::wrong;
    verdicts[2].state = LimitState::skipped;
    std::vector<LimitVerdict> back;
    ASSERT_EQ(limit_verdicts_from(limit_verdict_words(verdicts), back), "");
    ASSERT_EQ(back.size(), verdicts.size());
    for (std::size_t row = 0; row < verdicts.size(); ++row) {
        EXPECT_EQ(back[row].name, verdicts[row].name);
        EXPECT_EQ(back[row].state, verdicts[row].state);
    }
    EXPECT_EQ(back[1].why, "failed the run's check");

    const std::vector<std::vector<std::string>> refused = {{"limit_ssse3=maybe"},
                                                           {"limit_ssse3=verified", "limit_ssse3=wrong"},
                                                           {"cpp_loop=verified"},
                                                           {"limit_swar"}};
    for (const auto &words : refused)
        EXPECT_NE(limit_verdicts_from(words, back), "") << words[0];
    const std::vector<LimitVerdict> chosen =
        check_limit_routines(read_processor_facts(), {}, 1, {"v_htodw", "limit_swar"});
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].name, "limit_swar");
}

// The measurement times a baseline only on the run's word that it passed:
// a wrong one is WRONG on every text and never called, a skipped one and
// one without a verdict are left out.
TEST(LimitBaselines, MeasuredOnlyOnTheRunsVerdict) {
    const std::vector<LabText> texts = {{"ABCDEF01", 0}, {"9", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"limit_swar", "limit_ssse3", "limit_pext", "cpp_loop"};
    const std::vector<LimitVerdict> verdicts = {{"limit_swar", LimitState::verified, "", 1, 0},
                                                {"limit_ssse3", LimitState::wrong, "returns 0", 1, 0}};
    MeasurementPlan plan{texts, store, 1, 0, 1, 1, false, only};
    plan.limits = verdicts;
    const Measurement measurement = measure(plan, {});
    ASSERT_EQ(measurement.routines.size(), 3u); // limit_pext has no verdict
    EXPECT_STREQ(measurement.routines[0]->name, "cpp_loop");
    EXPECT_STREQ(measurement.routines[1]->name, "limit_ssse3");
    EXPECT_STREQ(measurement.routines[2]->name, "limit_swar");
    for (std::size_t text = 0; text < texts.size(); ++text) {
        EXPECT_TRUE(measurement.cells[1][text].wrong());
        EXPECT_EQ(measurement.cells[1][text].failure, "returns 0");
        EXPECT_TRUE(measurement.cells[1][text].ticks.empty());
        EXPECT_FALSE(measurement.cells[2][text].wrong());
        EXPECT_EQ(measurement.cells[2][text].ticks.size(), 1u);
    }
    EXPECT_EQ(measurement.cells[2][0].value, 0xABCDEF01u);
    EXPECT_EQ(measurement.limits.size(), 2u);
}

} // namespace
