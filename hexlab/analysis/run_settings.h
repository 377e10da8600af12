// What a run measured and how, as plain data: the settings the analysis
// and the writers read. The command line's other options stay with the
// commands (commands/run_options.h).
#pragma once

#include "hexlab/analysis/estimator.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/plan.h"
#include "hexlab/measure/texts.h"
#include "hexlab/measure/timing_mode.h"

#include <cstdint>
#include <string>
#include <vector>

// Which figure a ranking of the contestants takes.
enum class RankBy { built, placements };

struct RunSettings {
    std::uint32_t samples = 0; // kept rounds; 0: as many as `seconds` allows
    std::uint32_t warmup_rounds = 3;
    std::uint32_t calls = 0; // per sample; 0: chosen per cell (plan.h)
    // The kept rounds' time budget. Many short samples interleaved over
    // seconds: a slow spell of a shared host lands in a minority of rounds,
    // which the probes mark, and a default run of all texts stays within 10 s.
    double seconds = 5;
    double sample_microseconds = default_sample_microseconds;
    Estimator estimator = Estimator::median;
    std::vector<LabText> texts;
    std::uint32_t seed = 1;
    bool placements = false; // also time copies of the contestants at several addresses
    RankBy rank_by = RankBy::built;
    // Where the routines' code is timed from (--code-at).
    CodeAt code_at = CodeAt::built;
    // With --relative-to: the routine every routine's per-round ratio is to.
    std::string relative_to;
    // Which loops time the routines (--mode): throughput, latency or both.
    TimingMode mode = TimingMode::throughput;
};
