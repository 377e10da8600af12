/*
 * Checks divide_rounded, with a divisor of 10000, against fixed ties and against an integer-only
 * reference. The divide helper wraps the in-place call, and exact_rounded_quotient supplies the
 * expected value where a table would be impractical: near both 64-bit limits and around random
 * ties.
 */
#include "hexbench/rounding_division.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>

namespace {

constexpr std::int32_t calls = 10000;

std::int64_t divide(std::int64_t value) {
    std::int32_t divisor = calls;
    divide_rounded(&value, &divisor);
    return value;
}

// value / divisor rounded to nearest, ties to even, in integers.
std::int64_t exact_rounded_quotient(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    const std::int64_t remainder = value % divisor;
    const std::int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
    // The remainder's sign picks the direction because a quotient of 0 has none: -6000 gives
    // quotient 0, remainder -6000, twice 12000, so -1. On a tie only an odd quotient moves: 15000
    // goes from 1 to 2, 25000 stays at 2.
    if (twice > divisor || (twice == divisor && quotient % 2 != 0)) quotient += remainder < 0 ? -1 : 1;
    return quotient;
}

TEST(RoundingDivision, TiesGoToTheEvenNeighbour) {
    const struct {
        std::int64_t ticks;
        std::int64_t count;
    } cases[] = {
        {15000, 2}, {25000, 2}, {35000, 4}, {-15000, -2}, {5000, 0},
        {-5000, 0}, {14999, 1}, {15001, 2}, {-7, 0},      {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(divide(c.ticks), c.count) << c.ticks;
}

TEST(RoundingDivision, ExactNearTheSixtyFourBitLimits) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    // 20000 steps pass through every remainder of 10000 twice at each end.
    for (std::int64_t offset = 0; offset < 20000; ++offset) {
        EXPECT_EQ(divide(largest - offset), exact_rounded_quotient(largest - offset, calls));
        EXPECT_EQ(divide(smallest + offset), exact_rounded_quotient(smallest + offset, calls));
    }
    // Ties and their neighbours beyond 2^53, where doubles would round wrongly.
    std::mt19937_64 random(7);
    for (int round = 0; round < 100000; ++round) {
        // The shift leaves 50 bits, so the quotient lies from -2^49 to 2^49 - 1; times 10000 that
        // is about 5.6e18 at most, which still fits in 64 signed bits.
        const std::int64_t quotient = static_cast<std::int64_t>(random() >> 14) - (std::int64_t{1} << 49);
        for (std::int64_t near_tie : {-1, 0, 1}) {
            const std::int64_t ticks = quotient * calls + calls / 2 + near_tie;
            ASSERT_EQ(divide(ticks), exact_rounded_quotient(ticks, calls)) << ticks;
        }
    }
}

} // namespace
