// Checking every routine on every text, then timing them round by round.
#pragma once

#include "hexlab/measure/check.h"
#include "hexlab/measure/layout.h"
#include "hexlab/measure/limits/limits.h"
#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/processor_probe.h"
#include "hexlab/measure/references.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/measure/timing_mode.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct MeasurementPlan {
    const std::vector<LabText> &texts;
    const TextStore &store;
    std::uint32_t samples; // kept rounds; 0: as many as `seconds` allows
    std::uint32_t warmup_rounds;
    std::uint32_t calls; // per sample; 0: chosen per routine and text by a pilot
    std::uint32_t seed;
    bool use_rdtscp;
    const std::vector<std::string> &only; // routine names; empty: every routine
    double seconds = 0;                   // time budget of the kept rounds when samples is 0
    double sample_microseconds = 0;       // what a sample's timed pass should last when calls is 0
    // Checked against the references, then timed in the same rounds.
    std::span<const PlacedCopy> copies = {};
    // The counter's rate, measured once for the run, that the pilot sizes
    // samples by when calls is 0.
    double tsc_ticks_per_second = 0;
    // A first launch whose calls per sample this one takes in place of a
    // pilot of its own, so that the launches' samples pool; none: the pilot.
    const struct Measurement *calls_from = nullptr;
    // The processors to probe, run on the quietest of and move among when
    // rounds turn slow; empty: stay on the one the thread is confined to.
    std::vector<std::uint32_t> probe_among = {};
    // The launches that share the run's most_samples, this one among them.
    std::uint32_t launches = 1;
    // Checked already; timed after the routines as built unless wrong.
    std::span<const OwnRoutine> own_routines = {};
    // The run's check of the limit baselines; one without a verdict here,
    // or skipped, is not timed, and a wrong one is not called.
    std::span<const LimitVerdict> limits = {};
    // Which loops time the routines: throughput, latency or both.
    TimingMode mode = TimingMode::throughput;
    // With CodeAt::drawn, the copies the rounds draw each routine's code
    // from (its first drawn_placements placements); a routine without them
    // is timed as built.
    CodeAt code_at = CodeAt::built;
    std::span<const PlacedCopy> code_copies = {};
    // The XSAVE components put in their initial state before each sample
    // (vector_state.h); 0: none.
    std::uint32_t cleared_states = 0;
};

// One routine on one text.
struct Cell {
    std::uint32_t value = 0;               // what the routine returned
    std::optional<std::uint32_t> expected; // its reference's value; none without one
    std::vector<std::uint64_t> ticks;      // kept samples in round order; none when wrong
    std::uint32_t calls = 0;               // per sample
    std::string failure;                   // of a routine that failed its check before any call here
    // Executed per call on its text, counted by single-stepping one call;
    // none where it was not stepped (wrong, or past the stepping's limit).
    std::optional<std::uint32_t> instructions;
    bool wrong() const { return !failure.empty() || (expected && *expected != value); }
    Check check() const { return wrong() ? Check::wrong : expected ? Check::ok : Check::unchecked; }
};

// One placed copy on one text.
struct PlacedCell {
    std::string failure;               // why the copy failed its check; empty when it passed
    std::vector<std::uint64_t> ticks;  // kept samples in round order; none when it failed
    std::vector<std::uint32_t> rounds; // the kept round of each sample
    std::uint32_t calls = 0;           // per sample: those of the original on the text
    bool wrong() const { return !failure.empty(); }
};

// One round of a probe (the calibration chain or the wide adds): ticks of
// its short and of its long run.
struct ProbeSample {
    std::uint64_t short_ticks;
    std::uint64_t long_ticks;
};

// The machine's processor time while the kept rounds ran, as the system
// tells it; all 0 where it does not.
struct MachineWork {
    double seconds = 0;           // of the clock
    double busy_seconds = 0;      // every processor's busy time summed
    double own_seconds = 0;       // this process's
    std::uint32_t processors = 0; // online
    // The system counts processor time in ticks of up to 10 ms each
    // processor: over a shorter stretch it says too little.
    static constexpr double least_seconds = 0.25;
    bool measured() const { return seconds > 0 && processors > 0; }
    bool known() const { return measured() && seconds >= least_seconds; }
    // The processors others kept busy on average beside this process.
    double others_busy() const;
    // Of the clock's time, the share this process ran.
    double own_share() const;
};

// The launches' together, of those that have one.
MachineWork joined_work(const std::vector<MachineWork> &launches);

struct Measurement {
    std::vector<const LabRoutine *> routines;
    std::vector<std::optional<Reference>> references;   // per routine
    std::vector<std::vector<Cell>> cells;               // [routine][text]
    std::vector<std::vector<std::uint64_t>> null_ticks; // [text][kept round], of null_calls[text] calls
    std::vector<std::uint32_t> null_calls;              // per text: the most calls of any of its cells
    // Where a text's cells differ in calls, the null routine is also timed
    // with the fewest, and its cost for any count in between is the line
    // through the two medians; empty rows otherwise.
    std::vector<std::vector<std::uint64_t>> null_short_ticks; // [text][kept round]
    std::vector<std::uint32_t> null_short_calls;              // per text
    std::vector<ProbeSample> chain;                           // per kept round
    std::uint32_t short_chain_adds = 0;
    std::uint32_t long_chain_adds = 0;
    // The plan's copies of the routines timed, each with `routine` as its
    // original's index in `routines`.
    std::vector<PlacedCopy> copies;
    std::vector<std::vector<PlacedCell>> placed_cells; // [copy][text]
    std::vector<ProbeSample> wide_adds;                // the second probe, per kept round
    std::uint32_t short_wide_adds = 0;
    std::uint32_t long_wide_adds = 0;
    double ticks_per_microsecond = 0; // that the pilot took, 0 when calls were given
    double seconds = 0;               // that the kept rounds took
    std::vector<RoundLayout> layouts; // per kept round: where its stack and texts were
    // The probes of the processors: the first before the pilot, then one
    // each time the rounds turned slow; none with a fixed processor.
    std::vector<ProcessorProbe> probes;
    std::vector<std::uint32_t> probe_rounds;     // per probe: the kept round it came before
    std::vector<std::uint32_t> round_processors; // per kept round, when probed
    // Per kept round: the reference routine's ticks per call once the
    // round's samples are taken, the watch on its processor.
    std::vector<double> round_reference_ticks;
    // When every processor was slow: the seconds the kept rounds went on
    // past the time budget for quiet ones, and whether they stopped at the
    // limit with too few (processor_probe.h).
    double extra_seconds = 0;
    bool too_few_quiet = false;
    MachineWork machine_work;
    // Per routine: its code was drawn per round (CodeAt::drawn), not timed
    // as built; empty in a run as built.
    std::vector<bool> drawn;
    // Per kept round of a drawn run: the placement (a row of placements())
    // every drawn routine ran at.
    std::vector<std::uint32_t> code_placements;
    std::span<const OwnRoutine> own_routines; // the plan's, last in `routines`
    std::vector<LimitVerdict> limits;         // the run's check of the limit baselines
};

// Called after each round with the rounds done and the rounds in all.
using Progress = std::function<void(std::uint32_t done, std::uint32_t rounds)>;

Measurement measure(const MeasurementPlan &plan, const Progress &progress);
