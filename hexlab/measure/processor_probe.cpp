/*
 * Times a reference routine, a chain of additions and a set of independent additions on each
 * allowed processor, then leaves the thread on the one that ran the reference in the fewest
 * cycles. The chain turns ticks into cycles, and the independent additions show which processors
 * fall well short of the best one's throughput, so that these are passed over. Two further
 * functions work on results already gathered: one finds the lowest reference time over several
 * probes, the other decides whether a run goes on past its time.
 */
#include "hexlab/measure/processor_probe.h"
#include "hexlab/measure/probes.h"
#include "platform/platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace {

// About 0.5 ms a processor: a few tens of ms on a host of 16 or more.
constexpr int reference_samples = 15;
constexpr int chain_samples = 3;
constexpr std::uint32_t short_chain_passes = 20;
constexpr std::uint32_t long_chain_passes = 220;

// The text with the zero bytes after it that whole-word readers expect.
struct ProbeText {
    // Zeroed first because the constructor copies the text without its terminator; the text must
    // be shorter than this array, as the copy has no bound of its own.
    alignas(64) char bytes[64] = {};
    ProbeText() { std::memcpy(bytes, probe_reference_text, std::strlen(probe_reference_text)); }
};

constexpr std::uint32_t short_wide_passes = 200;
constexpr std::uint32_t long_wide_passes = 2000;

// Ticks per pass of `timer`: the quickest of each length, then their
// difference. The quickest difference would take a short run that an
// interrupt hit and come out below zero.
double quickest_per_unit(ChainTimer timer, std::uint32_t short_passes, std::uint32_t long_passes) {
    double long_fewest = std::numeric_limits<double>::infinity();
    double short_fewest = std::numeric_limits<double>::infinity();
    for (int sample = 0; sample < chain_samples; ++sample) {
        // Long and short runs alternate, so a passing disturbance is less likely to spoil all
        // samples of one length.
        long_fewest = std::min(long_fewest, static_cast<double>(timer(long_passes)));
        short_fewest = std::min(short_fewest, static_cast<double>(timer(short_passes)));
    }
    // With 20 and 220 passes taking 4000 and 24000 ticks, this gives 20000 / 200 = 100 ticks a
    // pass; the cost common to both lengths drops out. long_passes must be the larger, as the
    // subtraction is unsigned.
    return (long_fewest - short_fewest) / (long_passes - short_passes);
}

} // namespace

const LabRoutine &probe_reference_routine() { return lab_routines[0]; }

// Gives 0 when no processor could be confined to, and processors that could not be are left out.
double best_probed_wide_adds(const std::vector<ProbedProcessor> &processors) {
    double best = 0;
    for (const ProbedProcessor &probed : processors)
        if (probed.confined) best = std::max(best, probed.wide_adds_per_cycle());
    return best;
}

// Takes two passes, because the throughput threshold depends on the best of all processors. On
// equal cycles the earlier processor stays, and otherwise is returned when none qualifies.
std::uint32_t quietest_unshared(const std::vector<ProbedProcessor> &processors, std::uint32_t otherwise) {
    const double best_wide = best_probed_wide_adds(processors);
    double quietest = std::numeric_limits<double>::infinity();
    std::uint32_t chosen = otherwise;
    for (const ProbedProcessor &probed : processors) {
        const double cycles = probed.reference_cycles();
        if (!probed.confined || cycles <= 0 || cycles >= quietest ||
            probed.wide_adds_per_cycle() < shared_core_wide_adds_share * best_wide)
            continue;
        quietest = cycles;
        chosen = probed.processor;
    }
    return chosen;
}

ProcessorProbe probe_processors(const std::vector<std::uint32_t> &allowed, bool use_rdtscp) {
    const auto start = std::chrono::steady_clock::now();
    const ProbeText text;
    const LabRoutine &reference = probe_reference_routine();
    const Sampler sampler = use_rdtscp ? reference.with_rdtscp : reference.with_cpuid;
    const ChainTimer chain = use_rdtscp ? chain_ticks_rdtscp : chain_ticks_cpuid;
    const ChainTimer wide = use_rdtscp ? wide_adds_ticks_rdtscp : wide_adds_ticks_cpuid;
    ProcessorProbe probe;
    for (std::uint32_t processor : allowed) {
        ProbedProcessor probed;
        probed.processor = processor;
        // A processor that refuses confinement is still recorded, without timings, and the flag
        // keeps it out of every later choice.
        probed.confined = platform::confine_to_processor(processor);
        if (probed.confined) {
            platform::sleep_milliseconds(0); // move there before the first sample
            // The minimum is kept because interruptions only lengthen a sample.
            double fewest = std::numeric_limits<double>::infinity();
            for (int sample = 0; sample < reference_samples; ++sample)
                fewest = std::min(fewest, static_cast<double>(sampler(text.bytes, probe_reference_calls)));
            probed.reference_ticks = fewest / probe_reference_calls;
            // Counts each chained addition as one cycle, so ticks per pass over additions per pass
            // is ticks per cycle.
            probed.ticks_per_cycle =
                quickest_per_unit(chain, short_chain_passes, long_chain_passes) / double(chain_adds_per_pass);
            probed.wide_ticks_per_add =
                quickest_per_unit(wide, short_wide_passes, long_wide_passes) / double(wide_adds_per_pass);
        }
        probe.processors.push_back(probed);
    }
    // allowed must not be empty: its first entry is the fallback when no processor qualifies.
    probe.chosen = quietest_unshared(probe.processors, allowed.front());
    // The loop leaves the thread on the last processor it could be confined to, so it has to be
    // moved to the chosen one.
    platform::confine_to_processor(probe.chosen);
    platform::sleep_milliseconds(0);
    probe.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return probe;
}

// Compares ticks, not cycles, and uses 0 both as the mark for nothing found yet and as the result
// when no probe has a usable figure.
double quietest_reference(const std::vector<ProcessorProbe> &probes) {
    double quietest = 0;
    for (const ProcessorProbe &probe : probes)
        for (const ProbedProcessor &probed : probe.processors)
            if (probed.confined && probed.reference_ticks > 0 &&
                (quietest == 0 || probed.reference_ticks < quietest))
                quietest = probed.reference_ticks;
    return quietest;
}

PastBudget past_budget(std::uint32_t quiet_rounds, std::uint32_t rounds_in_time, double time_share) {
    // Enough quiet rounds end the run whatever the time spent. Short of that, it goes on until the
    // extra share of time is used up, and stop_short tells the caller that the quiet rounds were
    // still too few.
    if (quiet_rounds >= least_quiet_share * rounds_in_time) return PastBudget::stop;
    return time_share < 1 + most_extra_time_share ? PastBudget::go_on : PastBudget::stop_short;
}
