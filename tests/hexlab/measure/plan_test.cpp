#include "hexlab/measure/plan.h"
#include "hexlab/measure/sampling.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A sampler whose stretch costs 3000 ticks plus 7 a call, and whose first
// stretch of each length is disturbed: the pilot must find 7 a call.
std::uint64_t HEXBENCH_STDCALL seven_a_call(const char *, std::uint32_t calls) {
    static std::uint32_t last_calls = 0;
    const bool disturbed = calls != last_calls;
    last_calls = calls;
    return 3000 + 7ull * calls + (disturbed ? 5000 : 0);
}

TEST(Plan, CallsPerSampleFromTheCostBetweenThePilotsTwoLengths) {
    EXPECT_EQ(calls_for_ticks(seven_a_call, "", 70000), 10000u);
    EXPECT_EQ(calls_for_ticks(seven_a_call, "", 7), 16u); // the fewest
}

} // namespace
