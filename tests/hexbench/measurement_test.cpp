#include "contestants/roster.h"
#include "hexbench/measurement.h"
#include "hexbench/report_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

template <typename Pointer> std::uintptr_t address(Pointer p) { return reinterpret_cast<std::uintptr_t>(p); }

std::uint32_t word_at(const unsigned char *code) {
    std::uint32_t word;
    std::memcpy(&word, code, sizeof word);
    return word;
}

// sub dword [loop_counter], 1: the counter stays in memory.
void expect_counter_decrement(const unsigned char *code) {
    EXPECT_EQ(code[0], 0x83);
    EXPECT_EQ(code[1], 0x2D);
    EXPECT_EQ(word_at(code + 2), address(&loop_counter));
    EXPECT_EQ(code[6], 0x01);
}

// Each measurement's loops lie on 16-byte boundaries, and its call loop
// calls its own roster row's contestant directly with test_input.
TEST(TimedStretches, AlignedLoopsAndADirectCallOfTheirContestant) {
    ASSERT_EQ(measurement_count, series_count * roster_size);
    for (std::uint32_t measurement = 0; measurement < measurement_count; ++measurement) {
        SCOPED_TRACE(measurement);
        const TimedLoopHeads &loops = timed_loop_heads[measurement];
        EXPECT_EQ(address(loops.reference_loop) % 16, 0u);
        EXPECT_EQ(address(loops.call_loop) % 16, 0u);
        expect_counter_decrement(loops.reference_loop);

        const unsigned char *call = loops.call_loop;
        ASSERT_EQ(call[0], 0x68); // push imm32
        EXPECT_EQ(word_at(call + 1), address(test_input));
        ASSERT_EQ(call[5], 0xE8); // call rel32
        const std::uintptr_t target = address(call + 10) + word_at(call + 6);
        EXPECT_EQ(static_cast<std::uint32_t>(target), address(roster[measurement % roster_size].routine));
        expect_counter_decrement(call + 10);
    }
}

// A timed stretch counts its loops down to zero and writes both halves of
// cycle_total, and nothing in the state beside it. The count itself is not
// checked: on a shared host it can even come out negative.
TEST(TimedStretches, WriteAllOfCycleTotalAndNothingBesideIt) {
    constexpr std::uint32_t stale = 0x5A5A5A5A;
    constexpr std::int32_t divisor = 0x3C3C3C3C;
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        SCOPED_TRACE(roster[row].name);
        cycle_total = static_cast<std::int64_t>((std::uint64_t{stale} << 32) | stale);
        loop_count = divisor;
        loop_counter = 12345;
        timed_stretches[row]();
        EXPECT_EQ(loop_counter, 0u);
        EXPECT_EQ(loop_count, divisor);
        const auto total = static_cast<std::uint64_t>(cycle_total);
        EXPECT_NE(static_cast<std::uint32_t>(total), stale) << "low half not written";
        EXPECT_NE(static_cast<std::uint32_t>(total >> 32), stale) << "high half not written";
    }
}

} // namespace
