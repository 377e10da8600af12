// The benchmark driver and the pieces of a measurement.
#pragma once

#include "console/console.h"
#include "harness/roster.h"

#include <cstdint>

using TimedStretch = void (*)();

extern "C" {
// Report texts; each has three readable bytes past its terminator.
extern const char test_input[];
extern const char title_line_1[];
extern const char title_line_2[];
extern const char line_end[];
extern const char blank_line_end[];
extern const char single_space[];
extern const char codesizes_heading[];
extern const char size_separator[];
extern const char closing_text[];
extern const char sse_count_opening[];
extern const char sse_count_closing[];

// Measurement state.
extern std::int64_t cycle_total;
extern std::int32_t loop_count;
extern std::uint32_t loop_counter;

// One timed stretch per measurement, series by series in roster order; each
// leaves the net tick count of its measurement in cycle_total.
extern const TimedStretch timed_stretches[];
struct TimedLoopHeads {
    const unsigned char *reference_loop;
    const unsigned char *call_loop;
};
extern const TimedLoopHeads timed_loop_heads[];
extern const std::uint32_t measurement_count;
extern const std::uint32_t series_count;
extern const std::uint32_t calls_per_measurement;
extern char measurement_buffers[][number_buffer_size];
extern char measurement_buffers_end[];
extern char code_size_buffers[][number_buffer_size];
extern char code_size_buffers_end[];

// *value <- *value / *divisor, rounded to nearest, ties to even (x87).
void HEXBENCH_STDCALL divide_rounded(std::int64_t *value, const std::int32_t *divisor);
}

// Measures roster entry `entry` as measurement number `measurement` and
// prints its cycle line.
void run_cycle_test(const RosterEntry &entry, std::uint32_t measurement);

// The whole run, from start-up to exit code 0.
[[noreturn]] void run_benchmark();
