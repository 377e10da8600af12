// The timed stretches of hexbench (measurement.asm), the state they leave
// their result in (report_data.asm) and the number buffers of the report.
#pragma once

#include "console/console.h"

#include <cstdint>

using TimedStretch = void (*)();

extern "C" {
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
// One per roster row.
extern char code_size_buffers[][number_buffer_size];
extern char code_size_buffers_end[];
}
