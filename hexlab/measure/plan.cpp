/*
 * Sizes samples by turning a target duration into a call count, either from an instruction count
 * at a nominal rate or from pilot timings, and bounds the rounds by the samples they would keep.
 * Both routes end in the same clamp.
 */
#include "hexlab/measure/plan.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t pilot_short_calls = 200;
constexpr std::uint32_t pilot_long_calls = 2200;
constexpr int pilot_repeats = 5;
constexpr std::uint32_t fewest_calls = 16;
constexpr std::uint32_t most_calls = 10000000;

// The first sample seeds the minimum, so the loop starts at 1 and takes four more.
std::uint64_t quickest(Sampler sampler, const char *text, std::uint32_t calls) {
    std::uint64_t best = sampler(text, calls);
    for (int repeat = 1; repeat < pilot_repeats; ++repeat)
        best = std::min(best, sampler(text, calls));
    return best;
}

// Clamping comes before the cast, since converting a double too large for 32 bits is undefined.
std::uint32_t clamped_calls(double calls) {
    return static_cast<std::uint32_t>(std::clamp(calls, double(fewest_calls), double(most_calls)));
}

} // namespace

std::uint64_t sample_units(std::size_t text_length) {
    // Rounds up: 32 bytes make 1 unit, 33 make 2, and an empty text still counts as 1.
    return std::max<std::uint64_t>(1, (text_length + sample_text_unit - 1) / sample_text_unit);
}

std::uint32_t most_rounds(std::uint64_t units_per_round) {
    return static_cast<std::uint32_t>(most_samples / std::max<std::uint64_t>(units_per_round, 1));
}

std::uint32_t calls_for_instructions(std::uint32_t instructions, double sample_microseconds,
                                     bool latency_loop) {
    const double loop = latency_loop ? latency_loop_instructions_per_call : loop_instructions_per_call;
    // For 93 instructions and 50 microseconds, 394000 / (93 + 7) gives 3940 calls.
    const double calls =
        std::round(sample_microseconds * nominal_instructions_per_microsecond / (instructions + loop));
    return clamped_calls(calls);
}

std::uint32_t calls_for_ticks(Sampler sampler, const char *text, double target_ticks) {
    const double short_ticks = static_cast<double>(quickest(sampler, text, pilot_short_calls));
    const double long_ticks = static_cast<double>(quickest(sampler, text, pilot_long_calls));
    // Subtracting the stretches cancels their fixed cost: 30000 and 130000 ticks give 100000 /
    // 2000 = 50 a call. The floor of 1 keeps a disturbed pilot from dividing by zero or a negative
    // cost.
    const double per_call =
        std::max(1.0, (long_ticks - short_ticks) / (pilot_long_calls - pilot_short_calls));
    const double calls = std::round(target_ticks / per_call);
    return clamped_calls(calls);
}
