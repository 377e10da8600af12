#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/commands/planned_launches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

// A launch of least_quiet_rounds rounds whose wide adds ran at `rate` a core cycle.
LaunchRecord launch_at(double rate) {
    LaunchRecord record;
    Measurement &measurement = record.measurement;
    measurement.short_chain_adds = measurement.short_wide_adds = 1000;
    measurement.long_chain_adds = measurement.long_wide_adds = 11000;
    for (std::size_t round = 0; round < least_quiet_rounds; ++round) {
        measurement.chain.push_back({800, 8800});
        measurement.wide_adds.push_back({0, static_cast<std::uint64_t>(8000 / rate + 0.5)});
    }
    return record;
}

void add(LaunchesRun &run, double rate, double wall) {
    run.records.push_back(launch_at(rate));
    run.wall_seconds.push_back(wall);
    run.seconds.push_back(0);
}

Options three_launches() {
    Options options;
    options.launches = 3;
    options.launches_given = true;
    return options;
}

// A launch the host slowed goes again in its place before the run goes on;
// once it runs at the run's speed the plan goes on.
TEST(PlannedLaunches, ASlowedLaunchIsRunAgainInItsPlace) {
    const Options options = three_launches();
    LaunchPlan plan;
    const NextLaunch next = launch_planner(options, plan);
    LaunchesRun run;
    add(run, 3.95, 0.5);
    add(run, 3.0, 0.5);
    const std::optional<LaunchTurn> again = next(run);
    ASSERT_TRUE(again && again->rerun_of);
    EXPECT_EQ(*again->rerun_of, 1u);
    EXPECT_EQ(again->of, 3u);
    ASSERT_EQ(plan.reruns.reruns.size(), 1u);
    EXPECT_NEAR(plan.reruns.reruns[0].wide_adds_per_cycle, 3.0, 1e-3);
    EXPECT_NEAR(plan.reruns.reruns[0].best, 3.95, 1e-3);
    run.records[1] = launch_at(3.9);
    const std::optional<LaunchTurn> on = next(run);
    ASSERT_TRUE(on);
    EXPECT_FALSE(on->rerun_of);
    EXPECT_TRUE(plan.reruns.kept.empty());
}

// The launches asked for share --time, with --precision too, which may go
// on to more of them than were asked for.
TEST(PlannedLaunches, LaunchesAskedForShareTheTimeWithPrecisionToo) {
    Options options = three_launches();
    options.seconds = 3;
    LaunchPlan plan;
    LaunchesRun run;
    ASSERT_TRUE(launch_planner(options, plan)(run));
    EXPECT_EQ(launch_planner(options, plan)(run)->seconds, 0); // the launch takes its share of 3
    options.precision_percent = 1;
    const std::optional<LaunchTurn> first = launch_planner(options, plan)(run);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->seconds, 1);
    EXPECT_EQ(first->of, 3u);
}

// Where reruns cannot cure it the run keeps the launch, and says why.
TEST(PlannedLaunches, ASlowedLaunchIsKeptWhenRerunsOrTheirTimeRunOut) {
    const struct {
        std::uint32_t reruns;
        double slowed_wall;
        KeptWhy why;
    } cases[] = {
        {0, 0.5, KeptWhy::reruns_used_up},
        {3, 0.3 * 5 + 0.01, KeptWhy::no_time_left}, // past 30 % of the default 5 s
    };
    for (const auto &c : cases) {
        Options options = three_launches();
        options.reruns = c.reruns;
        LaunchPlan plan;
        const NextLaunch next = launch_planner(options, plan);
        LaunchesRun run;
        add(run, 3.95, 0.5);
        add(run, 3.0, c.slowed_wall);
        const std::optional<LaunchTurn> turn = next(run);
        ASSERT_TRUE(turn);
        EXPECT_FALSE(turn->rerun_of);
        ASSERT_EQ(plan.reruns.kept.size(), 1u);
        EXPECT_EQ(plan.reruns.kept[0].launch, 1u);
        EXPECT_EQ(plan.reruns.kept_why, c.why);
    }
}

} // namespace
