#include "hexlab/analysis/launch_factors.h"
#include "hexlab/analysis/launch_figures.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/analysis/ranking.h"
#include "hexlab/measure/launch_hand_back.h"
#include "hexlab/measure/layout.h"
#include "hexlab/measure/processor_probe.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(LaunchFigures, FigureAndIntervalOverTheLaunches) {
    const struct {
        const char *name;
        std::vector<std::vector<double>> launches;
        std::vector<bool> left_out;
        double figure, low, high, between_percent;
        std::size_t counted;
    } cases[] = {
        // The mean of the launches' medians, t's 97.5 % point on launches - 1
        // degrees of freedom (2.776445 on 4, 3.182446 on 3, 4.302653 on 2)
        // times their standard error.
        {"five launches",
         {{10, 10, 10}, {11, 11}, {12}, {13}, {14}},
         {},
         12,
         12 - 2.776445 * std::sqrt(2.5 / 5),
         12 + 2.776445 * std::sqrt(2.5 / 5),
         100.0 * 4 / 12,
         5},
        {"the slowest left out",
         {{10}, {11}, {12}, {13}, {30}},
         {false, false, false, false, true},
         11.5,
         11.5 - 3.182446 * std::sqrt(5.0 / 3 / 4),
         11.5 + 3.182446 * std::sqrt(5.0 / 3 / 4),
         100.0 * 3 / 11.5,
         4},
        {"a launch that timed nothing",
         {{10}, {}, {12}, {14}},
         {},
         12,
         12 - 4.302653 * std::sqrt(4.0 / 3),
         12 + 4.302653 * std::sqrt(4.0 / 3),
         100.0 * 4 / 12,
         3},
    };
    for (const auto &test : cases) {
        const LaunchFigure figure = launch_figure({test.launches}, 0.5, test.left_out);
        EXPECT_DOUBLE_EQ(figure.figure.value, test.figure) << test.name;
        EXPECT_NEAR(figure.figure.low, test.low, 1e-5) << test.name;
        EXPECT_NEAR(figure.figure.high, test.high, 1e-5) << test.name;
        EXPECT_TRUE(figure.figure.interval().exact) << test.name;
        EXPECT_EQ(figure.launches_counted, test.counted) << test.name;
        EXPECT_NEAR(figure.between_percent, test.between_percent, 1e-9) << test.name;
        ASSERT_EQ(figure.launch_figures.size(), test.launches.size()) << test.name;
        for (std::size_t launch = 0; launch < test.launches.size(); ++launch)
            EXPECT_EQ(std::isnan(figure.launch_figures[launch]), test.launches[launch].empty()) << test.name;
    }
    // Each launch's own spread is the within-launch figure.
    const LaunchFigure spread =
        launch_figure({{std::vector<double>(99, 10.0), std::vector<double>(99, 10.0)}}, 0.5);
    EXPECT_EQ(spread.within_percent, 0);
    EXPECT_EQ(launch_figure({}, 0.5).launches_counted, 0u);
}

// Launches slow on processor 2 and quick on processor 1: the processor and
// the probe's figure explain the levels, the busy rounds do not.
TEST(LaunchFigures, LevelsAreMatchedToTheLaunchesCircumstances) {
    const std::vector<double> levels = {1.0, 1.0, 1.1, 1.1, 1.0};
    const LevelsExplained explained =
        explain_levels(levels, {{"busy", {0.1, 0.3, 0.1, 0.3, 0.2}},
                                {"probe", {20, 20.2, 22, 22.2, 20.1}},
                                {"clock", {0.75, 0.75, 0.75, 0.75, 0.75}}, // does not vary
                                {"processor", {1, 1, 2, 2, 1}, true}});
    EXPECT_NEAR(explained.spread, 0.1, 1e-12);
    EXPECT_FALSE(explained.nothing_to_explain());
    ASSERT_EQ(explained.fits.size(), 4u);
    EXPECT_EQ(explained.fits[0].name, "processor"); // the levels are its groups' exactly
    EXPECT_NEAR(explained.fits[0].correlation, 1.0, 1e-12);
    EXPECT_EQ(explained.fits[1].name, "probe");
    EXPECT_GT(explained.fits[1].correlation, 0.99);
    EXPECT_EQ(explained.fits[2].name, "busy");
    EXPECT_NEAR(explained.fits[2].correlation, 0.0, 1e-12);
    EXPECT_EQ(explained.fits[3].name, "clock");
    EXPECT_TRUE(std::isnan(explained.fits[3].correlation));

    // Each launch on a processor of its own: the groups tell nothing.
    EXPECT_TRUE(std::isnan(explain_levels(levels, {{"p", {1, 2, 3, 4, 5}, true}}).fits[0].correlation));
    // Two launches are too few to tell anything by.
    EXPECT_TRUE(std::isnan(explain_levels({1.0, 1.1}, {{"probe", {20, 22}}}).fits[0].correlation));
    // Levels within half a percent leave nothing to explain.
    EXPECT_TRUE(explain_levels({1.0, 1.003, 0.999}, {}).nothing_to_explain());
}

TEST(LaunchFigures, OnlyALaunchFarFromTheOthersIsLeftOut) {
    // [cell][launch]: each launch's figure of three cells.
    auto cells = [](const std::vector<double> &level) {
        std::vector<std::vector<double>> figures;
        for (double base : {5.0, 10.0, 20.0}) {
            std::vector<double> cell;
            for (double factor : level)
                cell.push_back(base * factor);
            figures.push_back(cell);
        }
        return figures;
    };
    const struct {
        const char *name;
        std::vector<double> levels;
        std::vector<bool> left_out;
    } cases[] = {
        {"all alike", {1, 1, 1, 1, 1}, {false, false, false, false, false}},
        {"one slow throughout", {1, 1.001, 0.999, 1.4, 1}, {false, false, false, true, false}},
        {"two slow of five", {1.5, 1, 1, 1.5, 1}, {true, false, false, true, false}},
        {"half slow: no minority", {1.5, 1, 1.5, 1}, {false, false, false, false}},
        {"a spread within the least excess", {1, 1.02, 0.99, 1.01, 1}, {false, false, false, false, false}},
        {"a fast launch stays", {1, 1, 0.6, 1, 1}, {false, false, false, false, false}},
        {"two launches judge nothing", {1, 2}, {false, false}},
    };
    for (const auto &test : cases) {
        const LaunchLevels levels = launch_levels(cells(test.levels));
        EXPECT_EQ(levels.left_out, test.left_out) << test.name;
        ASSERT_EQ(levels.levels.size(), test.levels.size()) << test.name;
    }
    // A cell that some launch did not time says nothing of the levels.
    std::vector<std::vector<double>> figures = cells({1, 1, 1, 1.4});
    figures.push_back({nan, 1, 1, 1});
    EXPECT_EQ(launch_levels(figures).left_out, (std::vector<bool>{false, false, false, true}));
}

// One launch of a routine on one text: its samples `ticks` of 100 calls, the
// null routine's of 100 calls at 1000 ticks, and a calibration of 0.5 ticks
// per core cycle in every round.
Measurement fixed_launch(const std::vector<std::uint64_t> &ticks) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0]};
    measurement.references = {std::nullopt};
    Cell cell;
    cell.ticks = ticks;
    cell.calls = 100;
    measurement.cells = {{cell}};
    measurement.null_calls = measurement.null_short_calls = {100};
    measurement.null_ticks = {std::vector<std::uint64_t>(ticks.size(), 1000)};
    measurement.null_short_ticks = {{}};
    measurement.short_chain_adds = 1000;
    measurement.long_chain_adds = 11000;
    measurement.chain.assign(ticks.size(), {500, 5500});
    measurement.short_wide_adds = 1000;
    measurement.long_wide_adds = 11000;
    measurement.wide_adds.assign(ticks.size(), {200, 1200});
    for (std::size_t round = 0; round < ticks.size(); ++round)
        measurement.layouts.push_back({static_cast<std::uint32_t>(16 * round), {64}});
    return measurement;
}

TEST(Launches, PoolsTheRoundsAndTakesTheFigureOverTheLaunches) {
    // 2000 ticks a sample: (2000 - 1000) / 100 = 10 ticks, 20 cycles a call.
    std::vector<LaunchRecord> records;
    for (std::uint64_t ticks : {2000, 2010, 1990, 3000, 2000}) {
        LaunchRecord record;
        record.measurement = fixed_launch(std::vector<std::uint64_t>(40, ticks));
        record.processor = static_cast<std::uint32_t>(records.size());
        records.push_back(std::move(record));
    }
    const PooledLaunches pooled = pool_launches(std::move(records), Estimator::median);
    EXPECT_EQ(pooled.first_round, (std::vector<std::size_t>{0, 40, 80, 120, 160}));
    EXPECT_EQ(pooled.measurement.cells[0][0].ticks.size(), 200u);
    EXPECT_EQ(pooled.measurement.layouts.size(), 200u);
    EXPECT_EQ(pooled.processors, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
    // The fourth launch, half as slow again throughout, is left out: its
    // rounds count as busy, and the figure is that of the other four.
    EXPECT_EQ(pooled.levels.left_out, (std::vector<bool>{false, false, false, true, false}));
    EXPECT_EQ(pooled.busyness.busy_rounds, 40u);
    EXPECT_TRUE(std::all_of(pooled.busyness.busy.begin() + 120, pooled.busyness.busy.begin() + 160,
                            [](bool busy) { return busy; }));
    const LaunchFigure &figure = pooled.figures[0][0];
    EXPECT_NEAR(figure.launch_figures[3], 40, 1e-9);
    EXPECT_NEAR(figure.figure.value, 20, 1e-9);
    // Over the four launches counted (20, 20.2, 19.8, 20): t on 3 degrees of
    // freedom times their standard error.
    EXPECT_NEAR(figure.figure.low, 20 - 3.182446 * std::sqrt(0.08 / 3 / 4), 1e-5);
    EXPECT_NEAR(figure.figure.high, 20 + 3.182446 * std::sqrt(0.08 / 3 / 4), 1e-5);
    // The pooled cost carries that figure in ticks at the pooled calibration.
    EXPECT_NEAR(pooled.calibration.summary.median, 0.5, 1e-12);
    EXPECT_NEAR(pooled.costs[0][0].estimate.estimate, 10, 1e-9);
    EXPECT_NEAR(pooled.costs[0][0].figure.value, 10, 1e-9);
    EXPECT_NEAR(pooled.costs[0][0].figure.high, figure.figure.high * 0.5, 1e-9);
}

TEST(Launches, HandBackKeepsTheMeasurement) {
    LaunchRecord record;
    record.measurement = fixed_launch({2000, 2100, 1900});
    record.measurement.cells[0][0].value = 0xABCDEF01;
    record.measurement.cells[0][0].expected = 0xABCDEF01;
    record.measurement.ticks_per_microsecond = 1995.25;
    record.measurement.seconds = 0.5;
    record.processor = 7;
    record.confined = true;
    std::string problem;
    const auto back = read_hand_back(hand_back_text(record), {}, {}, problem);
    ASSERT_TRUE(back) << problem;
    const Measurement &measurement = back->measurement;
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
    EXPECT_EQ(back->processor, 7u);
    EXPECT_TRUE(back->confined);
    EXPECT_FALSE(back->priority_raised);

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
    const auto routines = [](const char *wrong_why) {
        std::vector<OwnRoutine> own(2);
        own[0].name = "mine";
        own[1].name = "broken";
        own[1].failure = wrong_why;
        for (OwnRoutine &routine : own) {
            routine.family = "table";
            routine.lab.name = routine.name.c_str();
        }
        return own;
    };
    const std::vector<OwnRoutine> launch = routines("failed the run's check");
    const std::vector<OwnRoutine> run = routines("result 0x00000001 instead of 0x00000000; text 00");
    LaunchRecord record;
    record.measurement = fixed_launch({2000, 2100});
    Measurement &measured = record.measurement;
    for (const OwnRoutine &own : launch) {
        measured.routines.push_back(&own.lab);
        measured.references.push_back(own.reference());
        measured.cells.push_back(measured.cells[0]);
    }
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
    measured.copies = {copy(0, nullptr), copy(1, &launch[0].lab)};
    measured.placed_cells.assign(2, {PlacedCell{"", {2000, 2100}, {0, 1}, 100}});
    const std::vector<PlacedCopy> run_copies{copy(0, &run[0].lab), copy(0, nullptr)};

    std::string problem;
    const auto back = read_hand_back(hand_back_text(record), run_copies, run, problem);
    ASSERT_TRUE(back) << problem;
    const Measurement &measurement = back->measurement;
    EXPECT_EQ(measurement.routines,
              (std::vector<const LabRoutine *>{&lab_routines[0], &run[0].lab, &run[1].lab}));
    EXPECT_EQ(measurement.own_routines.data(), run.data());
    EXPECT_EQ(measurement.references[1]->family, std::string("table"));
    EXPECT_EQ(measurement.cells[1][0].failure, "");
    EXPECT_EQ(measurement.cells[1][0].ticks, (std::vector<std::uint64_t>{2000, 2100}));
    EXPECT_EQ(measurement.cells[2][0].failure, run[1].failure);
    ASSERT_EQ(measurement.copies.size(), 2u);
    EXPECT_EQ(measurement.copies[0].original, nullptr);
    EXPECT_EQ(measurement.copies[1].original, &run[0].lab);
    EXPECT_EQ(measurement.copies[1].routine, 1u);

    struct Mismatch {
        const char *name;
        std::vector<OwnRoutine> run;
    };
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

TEST(Layout, DrawsCoverThePageAndFollowTheSeed) {
    LayoutDraws draws(7, 2);
    std::set<std::uint32_t> stack, first_text, second_text;
    std::vector<RoundLayout> drawn;
    for (std::uint32_t round = 0; round < layout_page / stack_offset_step; ++round) {
        drawn.push_back(draws.next());
        stack.insert(drawn.back().stack_offset);
        ASSERT_EQ(drawn.back().text_offsets.size(), 2u);
        if (round < layout_page / text_offset_step) {
            first_text.insert(drawn.back().text_offsets[0]);
            second_text.insert(drawn.back().text_offsets[1]);
        }
    }
    // Every offset once in a pass through the page, each on its step.
    EXPECT_EQ(stack.size(), layout_page / stack_offset_step);
    EXPECT_EQ(first_text.size(), layout_page / text_offset_step);
    EXPECT_EQ(second_text.size(), layout_page / text_offset_step);
    for (std::uint32_t offset : stack)
        EXPECT_EQ(offset % stack_offset_step, 0u);
    for (std::uint32_t offset : first_text)
        EXPECT_EQ(offset % text_offset_step, 0u);

    LayoutDraws again(7, 2), other(8, 2);
    bool differs = false;
    for (const RoundLayout &layout : drawn) {
        const RoundLayout repeat = again.next(), another = other.next();
        EXPECT_EQ(repeat.stack_offset, layout.stack_offset);
        EXPECT_EQ(repeat.text_offsets, layout.text_offsets);
        differs = differs || another.stack_offset != layout.stack_offset;
    }
    EXPECT_TRUE(differs);
}

TEST(Layout, TextsAndStackGoWhereTheRoundDrew) {
    TextPages pages({{"ABCDEF01", 0}, {std::string(5000, '7'), 0}});
    for (const std::vector<std::uint32_t> &offsets :
         {std::vector<std::uint32_t>{0, 4032}, {4032, 64}, {128, 0}}) {
        pages.place(offsets);
        for (std::size_t text = 0; text < 2; ++text)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages.text(text)) % layout_page, offsets[text]);
        // Each text whole, and zero after it, wherever it was before.
        EXPECT_STREQ(pages.text(0), "ABCDEF01");
        EXPECT_EQ(std::strlen(pages.text(1)), 5000u);
        EXPECT_EQ(std::memcmp(pages.text(0) + 8, "\0\0\0\0", 4), 0);
    }

    RoundStack stack;
    struct Seen {
        std::uintptr_t address = 0;
    };
    auto where = [&stack](std::uint32_t offset) {
        Seen seen;
        stack.run(
            offset,
            [](void *context) {
                volatile char here = 0;
                static_cast<Seen *>(context)->address = reinterpret_cast<std::uintptr_t>(&here);
            },
            &seen);
        return seen.address;
    };
    // The routine's frame moves with the offset, by as much.
    const std::uintptr_t low = where(0), high = where(2000);
    EXPECT_EQ(high - low, 2000u);
    EXPECT_EQ(where(4080) - low, 4080u);
}

} // namespace

namespace {

TEST(ProcessorProbe, ProbesEachProcessorAndChoosesTheQuietest) {
    std::vector<std::uint32_t> allowed = platform::allowed_processors();
    if (allowed.size() > 3) allowed.resize(3); // a few are enough to see the choice
    ASSERT_FALSE(allowed.empty());
    const ProcessorProbe probe = probe_processors(allowed, false);
    ASSERT_EQ(probe.processors.size(), allowed.size());
    double quietest = 0;
    for (std::size_t index = 0; index < allowed.size(); ++index) {
        const ProbedProcessor &probed = probe.processors[index];
        EXPECT_EQ(probed.processor, allowed[index]);
        if (!probed.confined) continue;
        EXPECT_GT(probed.reference_ticks, 0);
        EXPECT_GT(probed.ticks_per_cycle, 0);
        if (probed.processor == probe.chosen) quietest = probed.reference_cycles();
    }
    // The choice is the one with the fewest cycles per reference call.
    for (const ProbedProcessor &probed : probe.processors) {
        if (probed.confined) {
            EXPECT_LE(quietest, probed.reference_cycles() * (1 + 1e-12)); // x87 rounding aside
        }
    }
    EXPECT_GT(probe.seconds, 0);
    EXPECT_LT(probe.seconds, 1.0);
}

// Once its time is spent, a launch goes on only while fewer than half its
// rounds were quiet, and for at most half its time again.
TEST(ProcessorProbe, ALaunchGoesOnForQuietRoundsUpToItsLimit) {
    const struct {
        std::uint32_t quiet, rounds;
        double time_share;
        PastBudget past;
    } cases[] = {
        // clang-format off
        {100, 200, 1.0, PastBudget::stop},      // half quiet: enough
        {99, 200, 1.0, PastBudget::go_on},
        {99, 200, 1.49, PastBudget::go_on},
        {99, 200, 1.5, PastBudget::stop_short},
        {0, 200, 1.2, PastBudget::go_on},       // every processor slow
        {150, 200, 3.0, PastBudget::stop},      // found them late, still enough
        {0, 1, 1.0, PastBudget::go_on},         // one round kept, none quiet
        // clang-format on
    };
    for (const auto &c : cases)
        EXPECT_EQ(past_budget(c.quiet, c.rounds, c.time_share), c.past)
            << c.quiet << " of " << c.rounds << " at " << c.time_share;
}

// The quiet level is the fewest ticks any processor gave in any probe, so a
// later probe that found every processor slow does not raise it.
TEST(ProcessorProbe, QuietestReferenceIsOverEveryProbe) {
    ProcessorProbe first, later;
    first.processors = {{0, true, 20.0, 0.75}, {1, true, 16.0, 0.75}, {2, false, 0.0, 0.0}};
    later.processors = {{0, true, 30.0, 0.75}, {1, true, 29.0, 0.75}};
    EXPECT_EQ(quietest_reference({first, later}), 16.0);
    EXPECT_EQ(quietest_reference({later}), 29.0);
    EXPECT_EQ(quietest_reference({}), 0.0);
}

} // namespace

namespace {

// Per-launch figures of three routines: B is dearer than A by 1 % in every
// launch while the launches' levels move by 40 %; C is A give or take a
// difference that changes sign.
TEST(LaunchRanking, PairsAreComparedWithinEachLaunch) {
    const std::vector<double> levels = {1.0, 1.4, 0.9, 1.2, 1.1, 1.3};
    std::vector<double> a, b, c;
    for (std::size_t launch = 0; launch < levels.size(); ++launch) {
        a.push_back(10 * levels[launch]);
        b.push_back(10.1 * levels[launch]);
        c.push_back(10 * levels[launch] + (launch % 2 ? 0.06 : -0.04));
    }
    const Difference b_less_a = launch_difference(b, a);
    EXPECT_GT(b_less_a.figure.value, 0);
    EXPECT_LT(b_less_a.p, 0.001);
    EXPECT_DOUBLE_EQ(b_less_a.figure.degrees_of_freedom, 5);
    EXPECT_GT(launch_difference(c, a).p, 0.5);

    // Sorted by the figures, parted only where the launches agree.
    const auto mean = [](const std::vector<double> &values) {
        double sum = 0;
        for (double value : values)
            sum += value;
        return sum / double(values.size());
    };
    const std::vector<Ranked> ranked = rank_over_launches({mean(b), mean(a), mean(c)}, {b, a, c});
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].contestant, 1u); // A
    EXPECT_EQ(ranked[0].rank, 1u);
    EXPECT_EQ(ranked[1].contestant, 2u); // C, A's equal
    EXPECT_EQ(ranked[1].rank, 1u);
    EXPECT_EQ(ranked[2].contestant, 0u); // B
    EXPECT_EQ(ranked[2].rank, 3u);

    // A launch without a figure for one of the pair does not count.
    std::vector<double> gap = b;
    gap[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(launch_difference(gap, a).figure.degrees_of_freedom, 4);
}

} // namespace
