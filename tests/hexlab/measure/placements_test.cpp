// The placed copies of the contestants: where they go, that they are the
// same code and keep every promise there, that a copy that disagrees is not
// timed, what the figures over placements come to, and that the memory goes.
#include "contestants/contestants.h"
#include "contestants/roster.h"
#include "hexlab/analysis/report.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/placements.h"
#include "hexlab/output/writers.h"
#include "platform/pages.h"
#include "tests/broken_routines.h"
#include "tests/expectations.h"
#include "verification/verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

template <typename Routine> std::uintptr_t address_of(Routine *routine) {
    return reinterpret_cast<std::uintptr_t>(routine);
}

// What the verification holds the contestant called name to, as its tests do.
Expectation expectation_for(const char *name) {
    const RosterEntry *entry = roster_entry(name);
    const ContestantExpectation *expected = expectation_of(name);
    if (entry == nullptr || expected == nullptr) {
        ADD_FAILURE() << "nothing says what " << name << " must do";
        return {};
    }
    return {family_model(entry->family), expected->bytes_past_end, expected->instructions};
}

// No --only: every routine.
const std::vector<std::string> every_routine;

std::size_t row_of(const char *name) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (std::strcmp(lab_routines[row].name, name) == 0) return row;
    ADD_FAILURE() << "no lab routine " << name;
    return 0;
}

const PlacedCopies &every_contestant_placed() {
    static const PlacedCopies copies(contestant_code());
    return copies;
}

TEST(Placements, EveryContestantAtEveryPlacementKeepingItsPhase) {
    const std::vector<CodeToPlace> code = contestant_code();
    ASSERT_EQ(code.size(), 8u) << "the roster's contestants, not the baselines";
    const auto copies = every_contestant_placed().copies();
    ASSERT_EQ(copies.size(), code.size() * placements().size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const PlacedCopy &copy = copies[i];
        const CodeToPlace &original = code[i / placements().size()];
        const std::string placement = placements()[copy.placement].name;
        SCOPED_TRACE(std::string(copy.copy.name) + " at " + placement);
        const std::uintptr_t entry = address_of(copy.copy.routine);
        const std::uintptr_t phase = address_of(original.entry) % 16;
        EXPECT_EQ(copy.routine, original.routine);
        EXPECT_EQ(entry % 16, phase);
        EXPECT_EQ(copy.page_offset, entry % 4096);
        if (placement == "page-split") {
            const std::uintptr_t boundary = (entry / 4096 + 1) * 4096;
            EXPECT_GE(boundary - entry, original.code_size / 2);
            EXPECT_LT(boundary - entry, original.code_size / 2 + 16);
        } else {
            EXPECT_EQ(entry % 64, std::stoul(placement.substr(5)) + phase);
            EXPECT_EQ(entry / 4096, (entry + original.code_size) / 4096) << "crosses a page";
        }
    }
}

// A looping contestant's speed is its loop's: the page boundary must cut
// the loop, not fall before or after it.
TEST(Placements, PageSplitCutsTheLoopOfEachLoopingContestant) {
    for (const char *name : {"v_htodw", "Tehex2dw", "p_htodw"}) {
        const struct {
            const char *name;
            const CodeLayout &layout;
        } routine{name, *roster_entry(name)->layout};
        for (const PlacedCopy &copy : every_contestant_placed().copies()) {
            if (copy.routine != row_of(routine.name) ||
                placements()[copy.placement].name != std::string("page-split"))
                continue;
            const std::uintptr_t loop = address_of(copy.copy.routine) + routine.layout.prelude_size;
            const std::uintptr_t boundary = (loop / 4096 + 1) * 4096;
            EXPECT_EQ(loop % 16, 0u) << routine.name;
            EXPECT_LT(boundary, loop + routine.layout.loop_size) << routine.name;
        }
    }
}

const std::string edge_texts[] = {
    "",
    "0",
    "F",
    "f",
    "ABCDEF01",
    "abcdef01",
    "80000000",
    "FFFFFFFF",
    "123456789",
    "fffffffff0",
    "12 34",
    " ",
    " 12",
    std::string("12\0"
                "34",
                5),
    "g",
    ":",
    "@",
    "`",
    "\x80",
    "\xFF",
    "\x01",
    "1/",
    "9:",
    "1G2",
};

// The copy is the original's bytes, and the checked call finds it right on
// every edge case at every placement: value, calling convention, reads up
// to a guard page, and the instruction count by single-stepping.
TEST(Placements, CopiesAreTheOriginalBytesAndPassTheCheckedCall) {
    const std::vector<CodeToPlace> code = contestant_code();
    std::mt19937 random(13);
    const Trailer trailer{0xFF, 0x80, 'A'};
    for (const PlacedCopy &copy : every_contestant_placed().copies()) {
        const CodeToPlace &original =
            code[(&copy - every_contestant_placed().copies().data()) / placements().size()];
        const std::string where = std::string(copy.copy.name) + " at " + placements()[copy.placement].name;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(copy.copy.routine),
                              reinterpret_cast<const void *>(original.entry), original.code_size),
                  0)
            << where;
        const Subject subject{where, copy.copy.routine, expectation_for(copy.copy.name)};
        ASSERT_NE(subject.expectation.model, nullptr) << where;
        Tally tally;
        for (const std::string &text : edge_texts)
            add_verdict(tally, subject, verify_text(subject, text, trailer, random, true));
        EXPECT_EQ(tally.failed, 0u) << (tally.first_failures.empty() ? "" : tally.first_failures[0]);
    }
}

// The samplers of a copy are the template's bytes with the call pointing at
// the copy, and the template is a built sampler but for its call: the timed
// part keeps its shape.
TEST(Placements, SamplersAreTheTemplateWithTheCallPatched) {
    const SamplerTemplate *templates[] = {&placed_sampler_with_rdtscp, &placed_sampler_with_cpuid};
    const Sampler built[] = {lab_routines[0].with_rdtscp, lab_routines[0].with_cpuid};
    for (int kind = 0; kind < 2; ++kind) {
        const SamplerTemplate &sampler = *templates[kind];
        const auto *built_bytes = reinterpret_cast<const std::uint8_t *>(built[kind]);
        EXPECT_EQ(sampler.start[sampler.call_end - 5], 0xE8) << "a direct call";
        EXPECT_EQ(std::memcmp(sampler.start, built_bytes, sampler.call_end - 4), 0) << kind;
        EXPECT_EQ(std::memcmp(sampler.start + sampler.call_end, built_bytes + sampler.call_end,
                              sampler.size - sampler.call_end),
                  0)
            << kind;
        for (const PlacedCopy &copy : every_contestant_placed().copies()) {
            const auto *bytes = reinterpret_cast<const std::uint8_t *>(kind == 0 ? copy.copy.with_rdtscp
                                                                                 : copy.copy.with_cpuid);
            EXPECT_EQ(address_of(bytes) % 64, 0u);
            EXPECT_EQ(std::memcmp(bytes, sampler.start, sampler.call_end - 4), 0);
            std::int32_t rel32;
            std::memcpy(&rel32, bytes + sampler.call_end - 4, 4);
            EXPECT_EQ(address_of(bytes) + sampler.call_end + static_cast<std::uintptr_t>(rel32),
                      address_of(copy.copy.routine))
                << copy.copy.name;
        }
    }
    const char text[8] = "1";
    for (const PlacedCopy &copy : every_contestant_placed().copies()) {
        EXPECT_GT(copy.copy.with_rdtscp(text, 3), 0u);
        EXPECT_GT(copy.copy.with_cpuid(text, 3), 0u);
    }
}

TEST(Placements, MemoryIsExecutableNotWritableWhileItLivesAndGoneAfter) {
    std::uintptr_t first, last;
    {
        const PlacedCopies copies(contestant_code());
        first = address_of(copies.memory());
        last = first + copies.memory_size() - 1;
        EXPECT_EQ(platform::page_access_at(first), "r-x");
        EXPECT_EQ(platform::page_access_at(last), "r-x");
    }
    for (const std::uintptr_t address : {first, last}) {
        const std::string access = platform::page_access_at(address);
        EXPECT_TRUE(access == "free" || access.find('x') == std::string::npos) << access;
    }
}

// A copy from a broken routine is found out on every text and never timed;
// a copy that is right on one text and wrong on another is timed only
// where it is right.
TEST(Placements, ACopyThatDisagreesIsWrongAndNotTimed) {
    const std::size_t tehex2dw = row_of("Tehex2dw");
    const std::size_t v_htodw = row_of("v_htodw");
    const PlacedCopies copies(
        {{tehex2dw, executes_illegal_instruction, 2},
         {v_htodw, roster_entry("Tehex2dw")->routine, roster_entry("Tehex2dw")->code_size}});
    const std::vector<LabText> texts = {{"ABCDEF01", 0}, {"12 34", 0}};
    const TextStore store(texts);
    const MeasurementPlan plan{texts, store, 4, 0, 5, 1, false, every_routine, 0, 0, copies.copies()};
    const Measurement measurement = measure(plan, {});
    ASSERT_EQ(measurement.placed_cells.size(), 2 * placements().size());

    const struct {
        std::size_t copy_row; // in the order above
        std::size_t text;
        const char *failure; // a part of it; nullptr: right, and timed
    } cases[] = {
        {0, 0, "illegal instruction"},
        {0, 1, "illegal instruction"},
        {1, 0, nullptr},
        {1, 1, "result 0x00012034 instead of 0x00000012"}, // the nibble family's space is a digit
    };
    for (const auto &c : cases)
        for (std::size_t placement = 0; placement < placements().size(); ++placement) {
            const PlacedCell &cell =
                measurement.placed_cells[c.copy_row * placements().size() + placement][c.text];
            SCOPED_TRACE(std::to_string(c.copy_row) + " on " + texts[c.text].bytes + " at " +
                         placements()[placement].name);
            if (c.failure) {
                EXPECT_NE(cell.failure.find(c.failure), std::string::npos) << cell.failure;
                EXPECT_TRUE(cell.ticks.empty());
            } else {
                EXPECT_EQ(cell.failure, "");
                EXPECT_EQ(cell.ticks.size(), 2u) << "every other round of four";
            }
        }

    // With a single sample kept, every copy still gets it.
    const MeasurementPlan single{texts, store, 1, 0, 5, 1, false, every_routine, 0, 0, copies.copies()};
    const Measurement one_round = measure(single, {});
    for (std::size_t placement = 0; placement < placements().size(); ++placement)
        EXPECT_EQ(one_round.placed_cells[placements().size() + placement][0].ticks.size(), 1u);

    RunSettings options;
    options.placements = true;
    options.calls = 5;
    options.texts = texts;
    const RunFacts facts;
    const auto costs = cell_costs(measurement);
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rank_texts(costs)};
    add_figures(report);
    const PlacementFigures &figures = report.placements[v_htodw][1];
    EXPECT_EQ(figures.copies, placements().size());
    EXPECT_EQ(figures.timed, 0u);
    EXPECT_EQ(figures.wrong.size(), placements().size());
    double ticks;
    EXPECT_TRUE(ranking_ticks(report, v_htodw, 1, ticks)) << "the built routine is right";
    options.rank_by = RankBy::placements;
    EXPECT_FALSE(ranking_ticks(report, v_htodw, 1, ticks)) << "its copies are not";
    EXPECT_NE(table_text(report).find("copy WRONG at page-split"), std::string::npos);
}

} // namespace
