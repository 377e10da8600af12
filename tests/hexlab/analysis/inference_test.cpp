/*
 * Checks the statistics behind the figures on small inputs with answers worked out by hand: which
 * samples count as outliers, which order statistics bound a quantile, and how p-values are
 * adjusted for multiple tests. The first two tests run a table of cases, then repeat the check on
 * steady samples with and without spikes.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/inference.h"
#include "tests/hexlab/fixtures/steady_samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Inference, OutlierRuleMarksOnlyHighSpikes) {
    const struct {
        std::vector<double> values;
        std::vector<bool> marks;
    } cases[] = {
        {{100, 100, 100, 100}, {false, false, false, false}},
        {{100, 101, 99, 100, 102, 100, 150, 300}, {false, false, false, false, false, false, true, true}},
        {{100, 101, 99, 100, 50}, {false, false, false, false, false}}, // a disturbance never saves time
        // All but one agree to the tick: the least spread keeps 100.3, not 101.
        {{100, 100, 100, 100, 100, 100.3, 101}, {false, false, false, false, false, false, true}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(outlier_marks(c.values), c.marks);
    }
    // The marks are matched by position, so this relies on the fixture putting its spikes at
    // indices 0, 10, 20 and so on.
    const std::vector<bool> marks = outlier_marks(with_spikes(steady(10)));
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], i % 10 == 0) << i;
}

TEST(Inference, QuantileIntervalsFromOrderStatistics) {
    std::vector<double> one_to_ten, one_to_hundred;
    for (int i = 1; i <= 100; ++i)
        (i <= 10 ? one_to_ten : one_to_hundred).push_back(i);
    // The loop gave this vector only 11 to 100; putting the first ten in front makes it 1 to 100.
    one_to_hundred.insert(one_to_hundred.begin(), one_to_ten.begin(), one_to_ten.end());
    const struct {
        std::vector<double> values;
        double p, estimate, low, high;
        // False when even the smallest and largest values fall short of 95 %: for the median of
        // five they reach 1 - 2/32, or 93.75 %, and are still returned as the ends.
        bool exact;
    } cases[] = {
        {one_to_ten, 0.5, 5.5, 2, 9, true},     // the 2nd and 9th of ten: 97.9 %
        {{5, 1, 4, 2, 3}, 0.5, 3, 1, 5, false}, // five values cannot give 95 %
        {{7}, 0.5, 7, 7, 7, false},
        {one_to_hundred, 0.1, 10, 5, 17, true},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0.5, 2, 2, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " p " + std::to_string(c.p));
        const Interval interval = quantile_interval(c.values, c.p);
        EXPECT_DOUBLE_EQ(interval.estimate, c.estimate);
        EXPECT_DOUBLE_EQ(interval.low, c.low);
        EXPECT_DOUBLE_EQ(interval.high, c.high);
        EXPECT_EQ(interval.exact, c.exact);
    }
    // Spikes in a tenth of the samples move the median's interval by little.
    const Interval clean = quantile_interval(steady(10), 0.5);
    const Interval spiked = quantile_interval(with_spikes(steady(10)), 0.5);
    EXPECT_LT(clean.high - clean.low, 0.03);
    EXPECT_NEAR(spiked.estimate, clean.estimate, 0.01);
    EXPECT_LT(spiked.high - spiked.low, 0.04);
}

TEST(Inference, HolmsAdjustment) {
    // Sorted, the steps are 3 * 0.01 = 0.03, 2 * 0.03 = 0.06 and 1 * 0.04, raised to 0.06; results
    // keep the input's order.
    const std::vector<double> adjusted = holm_adjusted({0.01, 0.04, 0.03});
    EXPECT_NEAR(adjusted[0], 0.03, 1e-12);
    EXPECT_NEAR(adjusted[1], 0.06, 1e-12); // never below a smaller p's adjustment
    EXPECT_NEAR(adjusted[2], 0.06, 1e-12);
    // 2 * 0.8 = 1.6 is capped at 1, and 0.9 is then raised to match it.
    EXPECT_DOUBLE_EQ(holm_adjusted({0.9, 0.8})[0], 1);
}

} // namespace
