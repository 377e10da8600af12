// The quietest processor by measurement: on a shared host a whole processor
// can be slow for seconds (every routine 1.5 to 2 times slower), so a launch
// measures the ones it may run on before it picks one, and again when its
// rounds turn slow.
#pragma once

#include "hexlab/measure/sampling.h"

#include <cstdint>
#include <vector>

struct ProbedProcessor {
    std::uint32_t processor = 0;
    bool confined = false;      // false: the system refused, so it was not probed
    double reference_ticks = 0; // per call of the reference routine, the quickest of its samples
    double ticks_per_cycle = 0; // of the calibration chain, the quickest
    double reference_cycles() const { return ticks_per_cycle > 0 ? reference_ticks / ticks_per_cycle : 0; }
};

struct ProcessorProbe {
    std::vector<ProbedProcessor> processors; // in the order probed
    std::uint32_t chosen = 0;                // the quietest: fewest core cycles per reference call
    double seconds = 0;                      // that the probe took
};

// The reference routine (the roster's first contestant) on "ABCDEF01".
const LabRoutine &probe_reference_routine();
constexpr const char *probe_reference_text = "ABCDEF01";
constexpr std::uint32_t probe_reference_calls = 1000;

// Probes every processor of `allowed` (which must not be empty) and leaves
// the thread confined to the quietest.
ProcessorProbe probe_processors(const std::vector<std::uint32_t> &allowed, bool use_rdtscp);

// A round is slow against the probe when the reference routine's ticks per
// call in it stand this far above the quietest the probe saw; after this
// many slow rounds in a row the launch probes again and moves on.
constexpr double slow_round_factor = 1.25;
constexpr std::uint32_t slow_rounds_to_move = 20;
// A launch moves at most this often, so that a host slow everywhere does not
// spend the run probing.
constexpr std::uint32_t most_moves = 3;
