// The latency loop checked on routines whose cost is known: k dependent
// one-cycle additions must read k core cycles in latency mode (within 2 %),
// k independent ones well under k in throughput mode. Prints a line per
// routine and mode; exit code 1 when a check fails. A measurement, not a
// test: run it by tools/latency_benchmark.py on a quiet machine.
#include "hexlab/measure/code_memory.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/sampling.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

extern "C" {
std::uint32_t HEXBENCH_STDCALL dependent_adds_8(const char *text);
std::uint32_t HEXBENCH_STDCALL dependent_adds_32(const char *text);
std::uint32_t HEXBENCH_STDCALL dependent_adds_128(const char *text);
std::uint32_t HEXBENCH_STDCALL independent_adds_8(const char *text);
std::uint32_t HEXBENCH_STDCALL independent_adds_32(const char *text);
std::uint32_t HEXBENCH_STDCALL independent_adds_128(const char *text);
}

namespace {

constexpr std::uint32_t calls = 2000;
constexpr int rounds = 301;
constexpr std::size_t sampler_room = 512;

struct Fixture {
    const char *name;
    Contestant routine;
    int adds;
    bool dependent;
};

const Fixture fixtures[] = {
    {"dependent_adds_8", dependent_adds_8, 8, true},
    {"dependent_adds_32", dependent_adds_32, 32, true},
    {"dependent_adds_128", dependent_adds_128, 128, true},
    {"independent_adds_8", independent_adds_8, 8, false},
    {"independent_adds_32", independent_adds_32, 32, false},
    {"independent_adds_128", independent_adds_128, 128, false},
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Ticks per core cycle now, from the calibration chain's two lengths.
double ticks_per_cycle() {
    const double short_ticks = static_cast<double>(chain_ticks_rdtscp(200));
    const double long_ticks = static_cast<double>(chain_ticks_rdtscp(2000));
    return (long_ticks - short_ticks) / (1800.0 * chain_adds_per_pass);
}

double per_call(Sampler sampler, const char *text) {
    return static_cast<double>(sampler(text, calls)) / calls;
}

} // namespace

int main() {
    const std::size_t count = std::size(fixtures) + 1;
    CodeMemory memory(count * 2 * sampler_room);
    std::vector<Sampler> throughput, latency;
    for (std::size_t row = 0; row < count; ++row) {
        std::uint8_t *slot = memory.bytes() + row * 2 * sampler_room;
        const bool null = row == std::size(fixtures);
        const auto target =
            reinterpret_cast<const std::uint8_t *>(null ? null_routine : fixtures[row].routine);
        const auto latency_target =
            reinterpret_cast<const std::uint8_t *>(null ? null_latency_routine : fixtures[row].routine);
        throughput.push_back(copy_sampler(placed_sampler_with_rdtscp, slot, target));
        latency.push_back(
            copy_sampler(placed_latency_sampler_with_rdtscp, slot + sampler_room, latency_target));
    }
    memory.seal();
    alignas(64) static char text[64] = "ABCDEF01";
    // Per round: the clock, both null routines and every fixture in both
    // loops, so that a slow spell of the host moves all of a round alike;
    // the figure is the median of the rounds'.
    const std::size_t fixtures_count = std::size(fixtures);
    std::vector<std::vector<double>> through(fixtures_count), late(fixtures_count);
    std::vector<double> rates, null_through, null_late;
    for (int round = 0; round < rounds; ++round) {
        const double rate = ticks_per_cycle();
        const double null_throughput = per_call(throughput.back(), text);
        const double null_latency = per_call(latency.back(), text);
        rates.push_back(rate);
        null_through.push_back(null_throughput / rate);
        null_late.push_back(null_latency / rate);
        for (std::size_t row = 0; row < fixtures_count; ++row) {
            through[row].push_back((per_call(throughput[row], text) - null_throughput) / rate);
            late[row].push_back((per_call(latency[row], text) - null_latency) / rate);
        }
    }
    std::printf("%.4f ticks per core cycle; null routine %.2f cycles a call, latency loop %.2f\n",
                median(rates), median(null_through), median(null_late));
    bool held = true;
    for (std::size_t row = 0; row < fixtures_count; ++row) {
        const Fixture &fixture = fixtures[row];
        const double throughput_cycles = median(through[row]);
        const double latency_cycles = median(late[row]);
        const double off = 100 * (latency_cycles - fixture.adds) / fixture.adds;
        const bool ok = fixture.dependent ? off > -2 && off < 2 : throughput_cycles < 0.6 * fixture.adds;
        held = held && ok;
        std::printf("%-22s k=%3d  throughput %7.2f  latency %7.2f (%+.1f%% of k)  %s\n", fixture.name,
                    fixture.adds, throughput_cycles, latency_cycles, off,
                    ok                  ? "ok"
                    : fixture.dependent ? "LATENCY NOT WITHIN 2% OF k"
                                        : "THROUGHPUT NOT UNDER 0.6 k");
    }
    return held ? 0 : 1;
}
