#include "hexlab/analysis/analysis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A timed cell of 40 rounds at `ticks` each, its figure's interval low end at `low`.
CellCost cost_at(double ticks, double low) {
    CellCost cost;
    cost.timed = true;
    cost.ticks_per_call.assign(40, ticks);
    cost.kept.assign(40, true);
    cost.figure.value = ticks;
    cost.figure.low = low;
    cost.figure.high = ticks + (ticks - low);
    return cost;
}

// A ratio to a reference whose net cost is not clearly above one unit (one
// cycle of 0.8 ticks here) is not taken: 0.5 over 0.01 is no 50-fold.
TEST(RelativeFigures, OnlyToAReferenceClearlyAboveOneUnit) {
    const std::vector<std::vector<CellCost>> costs = {
        {cost_at(8, 7.9), cost_at(0.5, 0.4)},    // the routine on two texts
        {cost_at(4, 3.9), cost_at(0.01, 0.005)}, // the reference
    };
    const auto ratios = relative_figures(costs, 1, {}, 0.8);
    EXPECT_NEAR(ratios[0][0].value, 2, 1e-9);
    EXPECT_GT(ratios[0][0].samples, 0u);
    EXPECT_EQ(ratios[0][1].samples, 0u);
    // Without the unit, a reference above zero gives one.
    EXPECT_GT(relative_figures(costs, 1)[0][1].samples, 0u);
}

} // namespace
