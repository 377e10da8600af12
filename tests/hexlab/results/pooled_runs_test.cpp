#include "hexlab/results/pooled_runs.h"

#include "hexlab/analysis/intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double none = std::numeric_limits<double>::quiet_NaN();

// A calibrated run of one result per routine on "ABCDEF01", each with these
// launch figures in cycles.
StoredRun run_of(const std::vector<std::pair<std::string, std::vector<double>>> &routines) {
    StoredRun run;
    run.processor = "AMD EPYC";
    run.calibration_usable = true;
    run.ticks_per_cycle = 0.84;
    run.estimator = "median";
    run.launches = static_cast<std::uint32_t>(routines.front().second.size());
    for (const auto &[name, launches] : routines) {
        StoredResult result;
        result.routine = name;
        result.text = "ABCDEF01";
        result.check = Check::ok;
        result.launch_cycles = launches;
        result.cycles = StoredFigure{1, 1, 1, 0, 1};
        result.code = StoredCode{"hash of " + name, 64};
        run.results.push_back(result);
    }
    return run;
}

const StoredResult &result_of(const StoredRun &run, const std::string &routine) {
    for (const StoredResult &result : run.results)
        if (result.routine == routine) return result;
    throw std::runtime_error("no " + routine);
}

TEST(PooledRuns, LaunchesOfTheRunsCountAsOneRunsLaunches) {
    const StoredRun first = run_of({{"mrvhtodw1", {7.8, 7.9, 7.85}}, {"v_htodw", {17.4, 17.5, 17.45}}});
    // The second run in a slower state for its whole length, which its own
    // interval cannot show.
    const StoredRun second = run_of({{"mrvhtodw1", {8.3, 8.35}}, {"v_htodw", {18.4, 18.5}}});
    std::string why_not;
    const StoredRun pool = pooled_runs({first, second}, why_not);
    ASSERT_EQ(why_not, "");
    EXPECT_EQ(pool.launches, 5u);
    ASSERT_EQ(pool.results.size(), 2u);
    const StoredResult &pooled = result_of(pool, "mrvhtodw1");
    EXPECT_EQ(pooled.launch_cycles, (std::vector<double>{7.8, 7.9, 7.85, 8.3, 8.35}));
    const Figure expected = figure_over_launch_figures({7.8, 7.9, 7.85, 8.3, 8.35});
    ASSERT_TRUE(pooled.cycles);
    EXPECT_DOUBLE_EQ(pooled.cycles->estimate, expected.value);
    EXPECT_DOUBLE_EQ(pooled.cycles->low, expected.low);
    EXPECT_DOUBLE_EQ(pooled.cycles->high, expected.high);
    EXPECT_DOUBLE_EQ(pooled.cycles->degrees_of_freedom, 4);
    EXPECT_FALSE(pooled.ticks);
    EXPECT_EQ(pooled.code->hash, "hash of mrvhtodw1");
}

TEST(PooledRuns, LaunchesTheHostSlowedAreLeftOutWhereCleanOnesRemain) {
    StoredRun first = run_of({{"mrvhtodw1", {7.8, 13.0, 7.9}}});
    first.launch_slowed = {false, true, false};
    // A run that kept its slowed launch for want of clean ones.
    StoredRun second = run_of({{"mrvhtodw1", {12.9, 7.85}}});
    second.launch_slowed = {true, false};
    StoredRun third = run_of({{"mrvhtodw1", {9.9, 7.88}}});
    third.launch_left_out = {true, false}; // left out by its own run
    std::string why_not;
    const StoredRun pool = pooled_runs({first, second, third}, why_not);
    ASSERT_EQ(why_not, "");
    EXPECT_EQ(pool.launch_left_out, (std::vector<bool>{false, true, false, true, false, true, false}));
    const StoredResult &pooled = result_of(pool, "mrvhtodw1");
    EXPECT_DOUBLE_EQ(pooled.cycles->estimate, figure_over_launch_figures({7.8, 7.9, 7.85, 7.88}).value);

    // With fewer than two clean launches in the pool, none is left out.
    StoredRun slowed = run_of({{"mrvhtodw1", {13.0}}});
    slowed.launch_slowed = {true};
    StoredRun clean = run_of({{"mrvhtodw1", {7.8}}});
    const StoredRun kept = pooled_runs({slowed, clean}, why_not);
    EXPECT_EQ(kept.launch_left_out, (std::vector<bool>{false, false}));
    EXPECT_EQ(kept.launch_slowed, (std::vector<bool>{true, false}));
    // A launch its run left out is no clean one to count.
    StoredRun left = run_of({{"mrvhtodw1", {9.9, 7.85}}});
    left.launch_left_out = {true, false};
    const StoredRun still_kept = pooled_runs({slowed, left}, why_not);
    EXPECT_EQ(still_kept.launch_left_out, (std::vector<bool>{false, true, false}));
}

TEST(PooledRuns, ALaunchFarFromThePoolsOthersIsLeftOut) {
    // Slow in every cell at once, unseen by the wide adds, in a run whose
    // one other launch could not show it.
    const StoredRun first = run_of({{"mrvhtodw1", {7.8, 7.9}}, {"v_htodw", {17.4, 17.5}}});
    const StoredRun second = run_of({{"mrvhtodw1", {7.85, 11.0}}, {"v_htodw", {17.45, 24.1}}});
    const StoredRun third = run_of({{"mrvhtodw1", {7.82, 7.88}}, {"v_htodw", {17.42, 17.48}}});
    std::string why_not;
    const StoredRun pool = pooled_runs({first, second, third}, why_not);
    ASSERT_EQ(why_not, "");
    EXPECT_EQ(pool.launch_left_out, (std::vector<bool>{false, false, false, true, false, false}));
    EXPECT_DOUBLE_EQ(result_of(pool, "mrvhtodw1").cycles->estimate,
                     figure_over_launch_figures({7.8, 7.9, 7.85, 7.82, 7.88}).value);
}

TEST(PooledRuns, WhatAResultSaysOfItsFigureComesFromEachFile) {
    StoredRun first = run_of({{"mrvhtodw1", {7.8, 7.9}}, {"Tehex2dw", {15.0, 15.1}}});
    StoredRun second = run_of({{"mrvhtodw1", {7.85, 7.95}}});
    first.results[0].no_quiet_mode = true;
    first.results[0].launches_without_quiet_mode = 1;
    second.results[0].no_quiet_mode = true; // an older file: every launch
    first.results[0].few_quiet_rounds = true;
    std::string why_not;
    const StoredRun pool = pooled_runs({first, second}, why_not);
    ASSERT_EQ(why_not, "");
    const StoredResult &pooled = result_of(pool, "mrvhtodw1");
    EXPECT_TRUE(pooled.no_quiet_mode);
    EXPECT_EQ(pooled.launches_without_quiet_mode, std::optional<std::size_t>(3));
    EXPECT_FALSE(pooled.few_quiet_rounds); // the second run had quiet rounds enough
    // One the first file has but did not time: the second's launches keep their places.
    StoredRun untimed = run_of({{"mrvhtodw1", {7.8, 7.9}}});
    untimed.results[0].launch_cycles.clear();
    untimed.results[0].cycles.reset();
    const StoredRun later = pooled_runs({untimed, second}, why_not);
    ASSERT_EQ(why_not, "");
    const StoredResult &kept_places = result_of(later, "mrvhtodw1");
    ASSERT_EQ(kept_places.launch_cycles.size(), 4u);
    EXPECT_TRUE(std::isnan(kept_places.launch_cycles[0]) && std::isnan(kept_places.launch_cycles[1]));
    EXPECT_DOUBLE_EQ(kept_places.launch_cycles[2], 7.85);
    // A routine one file did not time: its figure from the launches of the other.
    const StoredResult &only_first = result_of(pool, "Tehex2dw");
    ASSERT_EQ(only_first.launch_cycles.size(), 4u);
    EXPECT_TRUE(std::isnan(only_first.launch_cycles[2]) && std::isnan(only_first.launch_cycles[3]));
    EXPECT_DOUBLE_EQ(only_first.cycles->estimate, 15.05);
}

TEST(PooledRuns, RunsNotOfOneBuildMeasuredAlikeAreRefused) {
    const StoredRun base = run_of({{"mrvhtodw1", {7.8, 7.9}}});
    const struct {
        const char *name;
        void (*unlike)(StoredRun &);
        const char *reason;
    } cases[] = {
        {"another processor", [](StoredRun &run) { run.processor = "Intel Xeon"; }, "different processors"},
        {"another estimator", [](StoredRun &run) { run.estimator = "low"; }, "estimators differ"},
        {"code drawn", [](StoredRun &run) { run.code_drawn = true; }, "--code-at"},
        {"no calibration", [](StoredRun &run) { run.calibration_usable = false; }, "calibration"},
        {"other code", [](StoredRun &run) { run.results[0].code->hash = "edited"; },
         "code of mrvhtodw1 differs"},
        {"an older file", [](StoredRun &run) { run.results[0].launch_cycles.clear(); }, "an older file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoredRun other = base;
        c.unlike(other);
        std::string why_not;
        pooled_runs({base, other}, why_not);
        EXPECT_NE(why_not.find(c.reason), std::string::npos) << why_not;
    }
}

} // namespace
