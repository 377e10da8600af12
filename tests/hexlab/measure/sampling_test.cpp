/*
 * Pins the order of the lab's routine table and checks that the samplers and chain timers leave
 * the caller's state as the calling convention demands. Other code can find a routine by its row,
 * so names and function pointers are compared at computed positions. The convention is tested by
 * running each timer through run_checked_call, the harness for one-argument routines, which
 * reports faults, changed registers and the movement of esp.
 */
#include "contestants/roster.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "verification/checked_call.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

TEST(LabRoutines, RosterRowsInOrderThenBaselinesAndTheNullRoutine) {
    // With 10 roster rows and 3 limit routines, built would be 15: rows 0 to 9 are the roster, 10
    // and 11 the baselines, 12 to 14 the limits, 15 to 29 the same again as latency rows, and row
    // 30 the null routine, 31 in all.
    const std::uint32_t built = roster_size + 2 + static_cast<std::uint32_t>(limit_routines().size());
    ASSERT_EQ(lab_routine_count, 2 * built + 1); // each in both loops, and the latency null routine
    for (std::uint32_t row = 0; row < built; ++row) {
        EXPECT_EQ(lab_routines[built + row].name, std::string(lab_routines[row].name) + " latency");
        EXPECT_EQ(lab_routines[built + row].routine, lab_routines[row].routine);
    }
    EXPECT_STREQ(lab_routines[2 * built].name, "null_routine latency");
    for (std::uint32_t row = 0; row < roster_size; ++row)
        EXPECT_EQ(lab_routines[row].routine, roster[row].routine) << row;
    EXPECT_STREQ(lab_routines[roster_size].name, "cpp_loop");
    EXPECT_EQ(lab_routines[roster_size].routine, &cpp_loop);
    EXPECT_STREQ(lab_routines[roster_size + 1].name, "cpp_from_chars");
    EXPECT_EQ(lab_routines[roster_size + 1].routine, &cpp_from_chars);
    for (std::size_t row = 0; row < limit_routines().size(); ++row) {
        EXPECT_STREQ(lab_routines[roster_size + 2 + row].name, limit_routines()[row].name);
        EXPECT_EQ(lab_routines[roster_size + 2 + row].routine, limit_routines()[row].routine);
    }
    EXPECT_EQ(null_lab_routine.routine, &null_routine);
}

// A sampler through the checked call, which passes one argument: the second,
// the call count, is the first canary, and the sampler removes both.
// void (*)() is the type a function pointer passes through to another.
template <typename Routine> Contestant as_contestant(Routine routine) {
    return reinterpret_cast<Contestant>(reinterpret_cast<void (*)()>(routine));
}

CallOutcome sampled_through_checked_call(Sampler sampler, const char *text, std::uint32_t calls) {
    CheckedCall call{};
    call.routine = as_contestant(sampler);
    call.text = text;
    // Seeding with the call count keeps the register and canary values the same from run to run.
    std::mt19937 random(calls);
    for (auto &value : call.registers)
        value = random();
    for (auto &value : call.canaries)
        value = random();
    // This has to follow the loop above, which would otherwise overwrite the count with a random
    // number.
    call.canaries[0] = calls;
    return run_checked_call(call);
}

// Each sampler and chain returns to its caller with the stack and the
// caller's registers as they were.
TEST(LabRoutines, SamplersKeepTheCallingConvention) {
    const char text[8] = "1";
    const ProcessorFacts processor = read_processor_facts();
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        for (const Sampler sampler : {lab_routines[row].with_rdtscp, lab_routines[row].with_cpuid}) {
            const LimitRoutine *limit = limit_routine(routine_of_row(lab_routines[row].name));
            if (limit && !processor_has(processor, limit->needs)) continue;
            SCOPED_TRACE(lab_routines[row].name);
            const CallOutcome outcome = sampled_through_checked_call(sampler, text, 3);
            EXPECT_EQ(outcome.fault, nullptr);
            EXPECT_EQ(outcome.failed_checks, esp_wrong) << "only esp differs from a one-argument routine";
            // Two arguments of 4 bytes each, the text and the count, are removed by the sampler
            // itself.
            EXPECT_EQ(outcome.esp_change, 8);
        }
    for (const ChainTimer chain : {chain_ticks_rdtscp, chain_ticks_cpuid}) {
        CheckedCall call{};
        call.routine = as_contestant(chain);
        // A chain timer takes a number of passes as its one argument, so the text field carries
        // the number 2 and is not a pointer to read from. With one argument, esp too must come
        // back as the harness expects.
        call.text = reinterpret_cast<const char *>(std::uintptr_t{2}); // passes
        const CallOutcome outcome = run_checked_call(call);
        EXPECT_EQ(outcome.fault, nullptr);
        EXPECT_EQ(outcome.failed_checks, 0u);
    }
}

} // namespace
