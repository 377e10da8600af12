/*
 * Checks summarise on small sample sets whose results can be worked out by hand. The table's
 * err_percent is the median distance from the median, as a percentage of the median's size. One
 * loop runs the rows, with a NaN or an infinity in a row choosing another kind of comparison.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Expected where the median is 0 but the samples differ: a distance of 1 over 0.
constexpr double infinite = std::numeric_limits<double>::infinity();

// NaN equals nothing, itself included, so the loop has to test for it with std::isnan.
constexpr double no_spread = std::numeric_limits<double>::quiet_NaN();

// For {100, 101, 99, 150, 100} the distances from 100 are 0, 1, 1, 50 and 0; their median is 1,
// hence 1 %.
TEST(Statistics, KnownSampleSets) {
    const struct {
        std::vector<double> samples;
        double minimum, median, maximum, err_percent;
        bool unstable;
    } cases[] = {
        {{5}, 5, 5, 5, no_spread, false}, // one sample has no spread, not a spread of 0
        {{1, 2, 3}, 1, 2, 3, 50, true},
        {{3, 1, 2}, 1, 2, 3, 50, true},                     // order does not matter
        {{4, 2}, 2, 3, 4, 100.0 / 3, true},                 // even count: mean of the middle two
        {{10, 10, 10, 11}, 10, 10, 11, 0, false},           // most samples equal: no spread
        {{100, 101, 99, 150, 100}, 99, 100, 150, 1, false}, // one outlier moves neither
        {{100, 96, 104}, 96, 100, 104, 4, false},
        {{100, 95, 105}, 95, 100, 105, 5, true}, // reaching 5% is unstable
        {{-10, -11, -9}, -11, -10, -9, 10, true},
        {{0, 0, 0}, 0, 0, 0, 0, false},
        {{0, 1, -1}, -1, 0, 1, infinite, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        const Summary summary = summarise(c.samples);
        EXPECT_DOUBLE_EQ(summary.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(summary.median, c.median);
        EXPECT_DOUBLE_EQ(summary.maximum, c.maximum);
        if (std::isnan(c.err_percent))
            EXPECT_TRUE(std::isnan(summary.err_percent)) << summary.err_percent;
        else if (std::isinf(c.err_percent))
            EXPECT_TRUE(std::isinf(summary.err_percent));
        else
            EXPECT_NEAR(summary.err_percent, c.err_percent, 1e-9);
        EXPECT_EQ(summary.unstable, c.unstable);
    }
}

} // namespace
