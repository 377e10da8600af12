/*
 * Checks date formatting against fixed times and the counter rate against wide bounds.
 */
#include "hexlab/system/run_context.h"
#include "hexlab/system/tsc_rate.h"

#include <gtest/gtest.h>

namespace {

TEST(RunContext, DateIsIso8601InUtcAndTheCounterRateIsPlausible) {
    EXPECT_EQ(iso8601_utc(0), "1970-01-01T00:00:00+00:00");
    // 19844 whole days and 43200 seconds, hence noon.
    EXPECT_EQ(iso8601_utc(1714564800), "2024-05-01T12:00:00+00:00");
    const double rate = tsc_ticks_per_second();
    EXPECT_GT(rate, 1e8) << "a counter slower than 100 MHz, or seconds taken for milliseconds";
    EXPECT_LT(rate, 1e11);
}

} // namespace
