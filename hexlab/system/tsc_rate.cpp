#include "hexlab/system/tsc_rate.h"

#include <x86intrin.h>

#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock and the counter, read at one moment.
struct ClockAndTicks {
    Clock::time_point time;
    std::uint64_t ticks;
};

// The clock read between two counter reads; of a few tries the one with the
// closest pair, so that an interrupt between the reads does not count.
ClockAndTicks paired_reading() {
    ClockAndTicks best{};
    std::uint64_t best_gap = UINT64_MAX;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::uint64_t before = __rdtsc();
        const Clock::time_point time = Clock::now();
        const std::uint64_t after = __rdtsc();
        if (after - before < best_gap) {
            best_gap = after - before;
            best = {time, before + (after - before) / 2};
        }
    }
    return best;
}

} // namespace

double tsc_ticks_per_second() {
    const ClockAndTicks start = paired_reading();
    while (Clock::now() - start.time < std::chrono::milliseconds(50)) {
    }
    const ClockAndTicks end = paired_reading();
    const std::chrono::duration<double> seconds = end.time - start.time;
    return static_cast<double>(end.ticks - start.ticks) / seconds.count();
}
