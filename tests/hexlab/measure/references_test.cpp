/*
 * Holds the timed routines and the references to the same function. A routine's name leads through
 * reference_for to its reference, and both then read the same bytes from one TextStore, so a
 * difference comes from the function computed and not from the input. A second test compares the
 * from_chars family with written-out values, which a mistake shared by routine and reference could
 * not pass.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/measure/limits/limits.h"
#include "hexlab/measure/references.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// Every routine the lab times has a reference, and on texts from a
// hex-heavy alphabet it computes that reference's function: this checks the
// lookup, the references and the baselines against each other.
TEST(References, EveryLabRoutineAgreesWithItsReference) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(6);
    const char alphabet[] = "0123456789abcdefABCDEF gG:@`/\x80\xFF\x01";
    std::vector<std::string> texts = {"",          "0",         "ABCDEF01", "123456789",
                                      "000000001", "ffffffff0", "12 34",    " 12"};
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 10, on both sides of the eight digits that fill a 32-bit value.
        std::string text(random() % 11, ' ');
        for (char &c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        texts.push_back(text);
    }
    const TextStore store(std::vector<LabText>(texts.begin(), texts.end()));
    ASSERT_GE(lab_routine_count, 5u);
    const ProcessorFacts processor = read_processor_facts();
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        const LimitRoutine *limit = limit_routine(routine_of_row(routine.name));
        // A limit routine may need instructions this processor lacks, and calling it would then
        // fault.
        if (limit && !processor_has(processor, limit->needs)) continue;
        if (routine.name == latency_null_row) continue; // returns its argument
        const auto reference = reference_for(routine.name);
        ASSERT_TRUE(reference) << routine.name << " has no reference";
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(routine.routine(store.text(i)), reference_value(*reference, store.text(i)))
                << routine.name << " on " << in_quotes(texts[i]);
    }
}

// Parsing stops at the first character that is no digit, so "12 34" gives 0x12. A value too large
// for 32 bits gives 0, but length alone does not decide: 000000001 has nine digits and gives 1.
TEST(References, FromCharsFamilyEdges) {
    const struct {
        const char *text;
        std::uint32_t value;
    } cases[] = {
        {"", 0},          {"g", 0},         {"12 34", 0x12}, {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0}, {"000000001", 1}, {"-1", 0},       {"aBc", 0xABC},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(reference_value(*reference_for("cpp_from_chars"), c.text), c.value) << c.text;
        EXPECT_EQ(cpp_from_chars(c.text), c.value) << c.text;
    }
}

} // namespace
