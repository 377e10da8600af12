/*
 * Writes a LaunchRecord out with hand_back_text, reads it back with read_hand_back and compares
 * the two. The reader is also given the run's own copies and routines, and the measurement it
 * returns points at those objects and not at the launch's. Text it cannot use, or another set of
 * routines, gives no record and a reason in the problem string.
 */
#include "hexlab/measure/launch_hand_back.h"
#include "hexlab/measure/layout.h"
#include "tests/hexlab/fixtures/fixed_launch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Launches, HandBackKeepsTheMeasurement) {
    LaunchRecord record;
    record.measurement = fixed_launch({2000, 2100, 1900});
    record.measurement.cells[0][0].value = 0xABCDEF01;
    record.measurement.cells[0][0].expected = 0xABCDEF01;
    // The fractions here are exact in binary and short in decimal, so plain equality can be asked
    // for after the trip through text.
    record.measurement.ticks_per_microsecond = 1995.25;
    record.measurement.seconds = 0.5;
    record.measurement.machine_work = {0.5, 7.25, 0.5, 15};
    record.processor = 7;
    record.confined = true;
    std::string problem;
    const auto back = read_hand_back(hand_back_text(record), {}, {}, problem);
    ASSERT_TRUE(back) << problem;
    const Measurement &measurement = back->measurement;
    // These are pointers, so each name has to lead back to the very row of the lab's table and not
    // to an equal copy.
    EXPECT_EQ(measurement.routines, record.measurement.routines);
    EXPECT_EQ(measurement.cells[0][0].ticks, record.measurement.cells[0][0].ticks);
    EXPECT_EQ(measurement.cells[0][0].expected, record.measurement.cells[0][0].expected);
    EXPECT_EQ(measurement.cells[0][0].calls, 100u);
    EXPECT_EQ(measurement.null_ticks, record.measurement.null_ticks);
    EXPECT_EQ(measurement.chain.size(), 3u);
    EXPECT_EQ(measurement.chain[2].long_ticks, 5500u);
    EXPECT_EQ(measurement.long_chain_adds, 11000u);
    EXPECT_EQ(measurement.layouts[2].stack_offset, 32u);
    EXPECT_EQ(measurement.layouts[2].text_offsets, (std::vector<std::uint32_t>{64}));
    EXPECT_EQ(measurement.ticks_per_microsecond, 1995.25);
    EXPECT_EQ(measurement.machine_work.busy_seconds, 7.25);
    EXPECT_EQ(measurement.machine_work.processors, 15u);
    EXPECT_EQ(back->processor, 7u);
    EXPECT_TRUE(back->confined);
    // Left unset above while confined was set, so a mix-up of the two flags would show.
    EXPECT_FALSE(back->priority_raised);

    // In turn: no JSON at all, an object without its fields, an array in place of an object, and a
    // routine name the lab does not have. The problem is cleared each time so that an earlier
    // reason cannot pass for a new one.
    for (const char *broken :
         {"", "{}", "[1, 2]", R"({"routines": [{"name": "no_such_routine", "cells": []}]})"}) {
        problem.clear();
        EXPECT_FALSE(read_hand_back(broken, {}, {}, problem)) << broken;
        EXPECT_FALSE(problem.empty()) << broken;
    }
}

// A launch's routines of one's own and their copies come back as the run's
// own loading of the same files, by name and position; any other set of
// them is refused.
TEST(Launches, HandBackTakesRoutinesOfOnesOwnAsTheRunsOwn) {
    // Builds the same two routines for the launch and for the run; only the failure of the second
    // differs, to show later whose text came back.
    const auto routines = [](const char *wrong_why) {
        std::vector<OwnRoutine> own(2);
        own[0].name = "mine";
        own[1].name = "broken";
        own[1].failure = wrong_why;
        for (OwnRoutine &routine : own) {
            routine.family = "table";
            // lab.name points into the routine's own string, so it is set after the vector has its
            // size. Returning the vector leaves the elements where they are.
            routine.lab.name = routine.name.c_str();
        }
        return own;
    };
    const std::vector<OwnRoutine> launch = routines("failed the run's check");
    const std::vector<OwnRoutine> run = routines("result 0x00000001 instead of 0x00000000; text 00");
    LaunchRecord record;
    record.measurement = fixed_launch({2000, 2100});
    Measurement &measured = record.measurement;
    // Routines, references and cells run in parallel, so all three grow together: mine becomes row
    // 1 and broken row 2, after the lab's row 0.
    for (const OwnRoutine &own : launch) {
        measured.routines.push_back(&own.lab);
        measured.references.push_back(own.reference());
        measured.cells.push_back(measured.cells[0]);
    }
    // The routine that failed its check has no samples.
    measured.cells[2][0].ticks.clear();
    measured.own_routines = launch;
    // The first contestant's copy and mine's at the same placement: the
    // run's copies of its own routines carry row 0 as well.
    const auto copy = [](std::size_t routine, const LabRoutine *original) {
        return PlacedCopy{
            routine, 2,
            LabRoutine{original ? original->name : lab_routines[0].name, nullptr, nullptr, nullptr}, 0,
            original};
    };
    // The launch counts the copy of mine under row 1. The run's list below has it under row 0 and
    // in the other order, so neither index nor place in the list can be used to match them.
    measured.copies = {copy(0, nullptr), copy(1, &launch[0].lab)};
    measured.placed_cells.assign(2, {PlacedCell{"", {2000, 2100}, {0, 1}, 100}});
    const std::vector<PlacedCopy> run_copies{copy(0, &run[0].lab), copy(0, nullptr)};

    std::string problem;
    const auto back = read_hand_back(hand_back_text(record), run_copies, run, problem);
    ASSERT_TRUE(back) << problem;
    const Measurement &measurement = back->measurement;
    EXPECT_EQ(measurement.routines,
              (std::vector<const LabRoutine *>{&lab_routines[0], &run[0].lab, &run[1].lab}));
    // The same address, not just equal contents: the measurement refers to the run's vector, which
    // must therefore outlive it.
    EXPECT_EQ(measurement.own_routines.data(), run.data());
    EXPECT_EQ(measurement.references[1]->family, std::string("table"));
    EXPECT_EQ(measurement.cells[1][0].failure, "");
    EXPECT_EQ(measurement.cells[1][0].ticks, (std::vector<std::uint64_t>{2000, 2100}));
    // The run's wording wins over the launch's "failed the run's check".
    EXPECT_EQ(measurement.cells[2][0].failure, run[1].failure);
    ASSERT_EQ(measurement.copies.size(), 2u);
    // The copies come back in the launch's order, not in that of run_copies.
    EXPECT_EQ(measurement.copies[0].original, nullptr);
    EXPECT_EQ(measurement.copies[1].original, &run[0].lab);
    // The row is the one within this measurement, 1 for mine, although the run's copy carried 0.
    EXPECT_EQ(measurement.copies[1].routine, 1u);

    struct Mismatch {
        const char *name;
        std::vector<OwnRoutine> run;
    };
    // Too few, too many and the right names in the wrong order: each must be refused with a reason
    // that speaks of the user's own routines.
    std::vector<Mismatch> mismatches;
    mismatches.push_back({"none of its own", {}});
    mismatches.push_back({"only the first", routines("")});
    mismatches.back().run.pop_back();
    mismatches.push_back({"one more", routines("")});
    mismatches.back().run.emplace_back().name = "third";
    mismatches.push_back({"the other way round", routines("")});
    std::swap(mismatches.back().run[0].name, mismatches.back().run[1].name);
    for (const Mismatch &mismatch : mismatches) {
        problem.clear();
        EXPECT_FALSE(read_hand_back(hand_back_text(record), {}, mismatch.run, problem)) << mismatch.name;
        EXPECT_NE(problem.find("of your own"), std::string::npos) << mismatch.name << ": " << problem;
    }
}

} // namespace
