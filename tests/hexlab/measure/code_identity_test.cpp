// Every routine the lab times carries a hash of its own bytes, so that
// compare can tell an edit from a move for baselines and latency rows too.
#include "hexlab/measure/code_identity.h"

#include "contestants/roster.h"
#include "hexlab/measure/limits/limits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

const LabRoutine &lab_row(const std::string &name) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (name == lab_routines[row].name) return lab_routines[row];
    ADD_FAILURE() << "no lab row " << name;
    return lab_routines[0];
}

std::uint32_t distance(Contestant from, Contestant to) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(to) -
                                      reinterpret_cast<std::uintptr_t>(from));
}

TEST(CodeIdentity, EveryLabRowHasAHashOfItsRoutinesBytes) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        if (routine.routine == null_latency_routine) continue; // the latency loop's own cost, no result
        const CodeIdentity identity = code_identity(routine, {});
        EXPECT_EQ(identity.hash.rfind("fnv1a64:", 0), 0u) << routine.name;
        EXPECT_GT(identity.code_size, 0u) << routine.name;
    }
    // A contestant's bytes are the roster's, its latency row's the same.
    const CodeIdentity contestant = code_identity(lab_row("mrvhtodw1"), {});
    EXPECT_EQ(contestant.code_size, roster_entry("mrvhtodw1")->code_size);
    const CodeIdentity latency = code_identity(lab_row("mrvhtodw1 latency"), {});
    EXPECT_EQ(latency.hash, contestant.hash);
}

// Compiled code marks no end: a baseline's bytes run to the next
// baseline's entry on their page (cpp_loop's to cpp_from_chars', the
// compiled ones' to the first limit baseline's).
TEST(CodeIdentity, ABaselinesBytesRunToTheNextBaseline) {
    EXPECT_EQ(code_identity(lab_row("cpp_loop"), {}).code_size, distance(cpp_loop, cpp_from_chars));
    const Contestant first_limit = limit_routines().front().routine;
    EXPECT_EQ(code_identity(lab_row("cpp_from_chars"), {}).code_size, distance(cpp_from_chars, first_limit));
    EXPECT_NE(code_identity(lab_row("cpp_loop"), {}).hash, code_identity(lab_row("cpp_from_chars"), {}).hash);
}

} // namespace
