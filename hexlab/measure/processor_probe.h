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
    bool confined = false;         // false: the system refused, so it was not probed
    double reference_ticks = 0;    // per call of the reference routine, the quickest of its samples
    double ticks_per_cycle = 0;    // of the calibration chain, the quickest
    double wide_ticks_per_add = 0; // of the wide adds, the quickest
    double reference_cycles() const { return ticks_per_cycle > 0 ? reference_ticks / ticks_per_cycle : 0; }
    double wide_adds_per_cycle() const {
        return wide_ticks_per_add > 0 ? ticks_per_cycle / wide_ticks_per_add : 0;
    }
};

// A processor whose wide adds a cycle fall below this share of the best
// one's shares its core with a busy thread (launch_reruns.h): the probe
// chooses among the others.
constexpr double shared_core_wide_adds_share = 0.94;

struct ProcessorProbe {
    std::vector<ProbedProcessor> processors; // in the order probed
    // The quietest: fewest core cycles per reference call, of those whose
    // core was not shared
    std::uint32_t chosen = 0;
    double seconds = 0; // that the probe took
};

// The reference routine (the roster's first contestant) on "ABCDEF01".
const LabRoutine &probe_reference_routine();
constexpr const char *probe_reference_text = "ABCDEF01";
constexpr std::uint32_t probe_reference_calls = 1000;

// The most wide adds a cycle of the processors probed; 0 without one.
double best_probed_wide_adds(const std::vector<ProbedProcessor> &processors);

// The processor of fewest reference cycles among those probed whose wide
// adds a cycle are at least shared_core_wide_adds_share of the best one's;
// `otherwise` when none was probed.
std::uint32_t quietest_unshared(const std::vector<ProbedProcessor> &processors, std::uint32_t otherwise);

// Probes every processor of `allowed` (which must not be empty) and leaves
// the thread confined to the quietest.
ProcessorProbe probe_processors(const std::vector<std::uint32_t> &allowed, bool use_rdtscp);

// The fewest reference ticks per call that any processor gave in any of
// `probes`: the quiet level of the processors the launch may run on, which
// a processor slow like all the others at the moment of a probe does not
// lower. 0 without a probe.
double quietest_reference(const std::vector<ProcessorProbe> &probes);

// A round is slow when the reference routine's ticks per call, timed after
// its samples, stand this far above the quietest reference; after this many
// slow rounds in a row the launch probes again and moves on.
constexpr double slow_round_factor = 1.25;
constexpr std::uint32_t slow_rounds_to_move = 20;
// A launch moves at most this often: a probe costs a few milliseconds, 20
// rounds about a tenth of a second, so probing stays a few % of a launch
// that is slow throughout.
constexpr std::uint32_t most_moves = 6;
// A round is slow, for the busy marks and the rule below, when the
// reference routine after it took more than slow_round_factor times the
// core cycles of the quickest round: cycles, by the launch's calibration, so
// that a core whose clock the host lowers is not taken for a slow one. A
// tighter factor was tried: the reference routine has states of its own 2 to
// 7 % apart that come and go by the round, and at 3 % they marked half the
// rounds of a quiet run busy.
//
// When a launch's time is spent with fewer than this share of its rounds
// quiet (the host slow everywhere), it goes on sampling, moving as above,
// until as many are quiet, for at most this share of its time again; then
// it stops and says it found too few.
constexpr double least_quiet_share = 0.5;
constexpr double most_extra_time_share = 0.5;

enum class PastBudget { stop, go_on, stop_short };
// Once the time is spent: `quiet_rounds` of the launch's rounds were quiet,
// `rounds_in_time` were kept in its time, and `time_share` is the time gone
// over the time given.
PastBudget past_budget(std::uint32_t quiet_rounds, std::uint32_t rounds_in_time, double time_share);
