#include "hexlab/analysis/launch_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A pilot of 3 launches of 0.5 s, 3.5 s left, launches costing 0.1 s to
// start within 2.5 s of starts (at most 22 launches, so 17 more by the cap
// of 20 in all), at 1000 rounds a second.
LaunchPlan plan_for(const std::vector<PilotCell> &cells, PilotPace pace = {0.1, 1000}) {
    return plan_launches(cells, 3, 0.5, 3.5, pace, 2.5);
}

TEST(LaunchPlan, LaunchesGoWhereTheVarianceIs) {
    // Between launches far more than within: the variance falls as one over
    // the launches, and the fewest within plan_variance_slack of the 20
    // allowed in all are 19 (1/19 within 10 % of 1/20, 1/18 not).
    const LaunchPlan between = plan_for({{"a", 10, 0.01, 0.0001}});
    EXPECT_TRUE(between.planned);
    EXPECT_EQ(between.more, 16u);
    EXPECT_NEAR(between.more_seconds, 3.5 / between.more, 1e-12);
    EXPECT_EQ(between.worst, "a");
    EXPECT_NEAR(between.between_percent, 1, 1e-9);
    EXPECT_NEAR(between.within_percent, 0.1, 1e-9);
    // Nothing between launches: a few long launches do as well, and cost less.
    const LaunchPlan within = plan_for({{"a", 10, 0, 0.0001}});
    EXPECT_LE(within.more, 4u);
    EXPECT_LT(within.more, between.more);
    // The worst cell sets the plan, whichever it is.
    const LaunchPlan mixed = plan_for({{"quiet", 10, 0, 0.0001}, {"moving", 5, 0.01, 0.0001}});
    EXPECT_EQ(mixed.worst, "moving");
    EXPECT_EQ(mixed.more, 16u);
}

TEST(LaunchPlan, StartsAndRoundsBoundTheLaunches) {
    const std::vector<PilotCell> moving = {{"a", 10, 0.01, 0.0001}};
    // Under Wine a start costs about 0.45 s: 2.5 s of starts allow 5 launches.
    EXPECT_EQ(plan_for(moving, {0.45, 1000}).more, 2u);
    // At 50 rounds a second, a launch of least_launch_rounds takes 1.5 s: two of them.
    EXPECT_EQ(plan_for(moving, {0.1, 50}).more, 2u);
    // Starts that cost the pilot all the allowance leave no more launches.
    EXPECT_EQ(plan_for(moving, {1.0, 1000}).more, 0u);
}

TEST(LaunchPlan, ThePilotsPaceIsItsStartsAndRounds) {
    const PilotPace pace = pilot_pace({0.6, 0.7, 0.65}, {0.5, 0.5, 0.5}, {400, 500, 600});
    EXPECT_NEAR(pace.start_seconds, 0.15, 1e-12);
    EXPECT_NEAR(pace.rounds_per_second, 1000, 1e-9);
    EXPECT_EQ(pilot_pace({}, {}, {}).rounds_per_second, 0);
}

} // namespace
