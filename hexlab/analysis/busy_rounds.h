// Rounds a busy host slowed, found by the probes, the whole field and the
// watch on the processor.
#pragma once

#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A round is busy when a probe's ticks per unit stand above the run's quiet
// level. Where the values are bimodal (modes.h) with a quiet mode and the
// slow one stands at least busy_least_mode_rise above it, every round above
// the quiet mode is busy. Otherwise a round is busy above
// either of two limits, each a level plus busy_spreads spreads or plus
// busy_least_margin, whichever is more: the median and scaled MAD of all
// rounds, which a slow spell in a large share of them lifts over itself;
// and the level and spread of the lower part of the rounds, as a normal
// distribution's from the 10th and 30th percentiles, which a slow spell
// leaves where the quiet rounds put them until it holds two thirds of
// them, but a few rounds far below the rest widen. A quiet mode above the
// lower part's limit is not taken: its split fell inside a slow spell. On
// stationary noise this marks almost no round and a run as busy in well
// under 5 % of runs (tests/hexlab/analysis/coverage_test.cpp measures
// both); a slow spell of the host lifts the calibration by 2 % and more,
// and slow phases are a second mode. At each round's clock (calibration.h)
// a quiet launch's field still moves by a step or two of the core's clock
// (0.7 % each on the Zen 4), the clock having moved within the round: the
// least margin and the least rise of a slow mode stand above that, where a
// mode of ten rounds two steps down had every other round of a quiet launch
// marked busy.
constexpr double busy_least_margin = 0.015;
constexpr double busy_least_mode_rise = 0.03;
constexpr double busy_spreads = 4;
constexpr double quiet_upper_quantile = 0.30;
constexpr double quiet_lower_quantile = 0.10;
constexpr double quiet_quantiles_apart = 0.7572;    // z(0.30) - z(0.10)
constexpr double quiet_upper_below_centre = 0.5244; // -z(0.30)
// From this share of busy rounds on, the header says the machine was busy,
// when counting them would also have moved a typical cell's median by at
// least busy_shift_to_warn_percent: rounds that are slow but too few to
// move a median change no figure. Calibrated on the recordings in
// tests/hexlab/fixtures/recorded/busy_recordings.json.
constexpr double busy_share_to_warn = 0.05;
constexpr double busy_shift_to_warn_percent = 0.15;
// The wide adds run five independent chains, 81 arithmetic operations a
// pass: a core with four arithmetic units alone does 3.95 a cycle at its
// quiet floor, one with five or more 4.9. Below this the header says the
// core was shared. On a Zen 4 the quiet launches read 3.87 and more, while
// launches whose every core was shared alike (no probe found one free to
// judge them against) read 3.1 to 3.66, every routine 1.4 to 2.3 times as
// slow; at 3.3 those counted, and compare judged them.
constexpr double least_wide_adds_per_cycle = 3.7;

// Others' work beside the run, whatever its rounds show: from half of the
// other processors kept busy on average, the header says the machine was
// busy. A busy loop on every processor here neither moved the figures of a
// run whose priority was raised nor slowed its rounds, since the scheduler
// moved the loops off its processor; idle, others kept 0.0 to 0.1 busy.
constexpr double others_busy_share_to_warn = 0.5;

// A round is busy when what was timed in it ran slower: the whole field, the
// median over all timed cells of a round's sample against that cell's
// median, stands above its quiet level. Slow phases of a shared host lift
// it by 1 to 2 % and more. The other probes are measured and reported but
// mark nothing alone: the calibration chain's own sample is hit by single
// interrupts in rounds whose routines ran as in any other, the processor
// watch (the reference routine timed after each round, in core cycles,
// against the quickest round, processor_probe.h) stood out in rounds whose
// routines ran 1 % slower, and in the rounds the wide-add probe alone stood
// out in, the routines ran no slower than in quiet rounds (see the README).
// A launch slow throughout is left out by its level (launch_figures.h).
// Under least_field_cells timed cells there is no field: one cell's "field"
// is the cell, and its own slow state would be cut as the host's; its
// modes and the watch judge it (modes.h).
constexpr std::size_t least_field_cells = 3;
struct Busyness {
    std::vector<double> wide_ticks_per_add; // per kept round, the second probe
    std::vector<double> field_index;        // per kept round, 1 for a typical round
    double chain_floor = 0;                 // quiet ticks per core cycle, the quiet level
    double wide_floor = 0;                  // quiet ticks per wide addition
    std::vector<bool> busy;                 // per kept round
    std::size_t busy_rounds = 0;
    std::size_t busy_by_chain = 0;   // rounds that the calibration chain marks
    std::size_t busy_by_wide = 0;    // rounds in which the wide-add probe stands above its floor
    std::size_t busy_by_field = 0;   // rounds that the whole field marks
    std::size_t busy_by_watch = 0;   // rounds the processor watch marks
    bool too_few_quiet = false;      // a launch went on for quiet rounds to its limit
    double chain_excess_percent = 0; // median rise of the busy rounds over the floor
    double wide_excess_percent = 0;
    double field_excess_percent = 0;
    double figure_shift_percent = 0; // a typical cell's median with the busy rounds, over without
    double wide_adds_per_cycle = 0;  // at the quiet floors; 0 when not measured
    std::size_t slowed_launches = 0; // of a run: launches the host slowed that it kept (launch_reruns.h)
    MachineWork machine_work;        // over the kept rounds, of every launch
    bool core_shared() const {
        return wide_adds_per_cycle > 0 && wide_adds_per_cycle < least_wide_adds_per_cycle;
    }
    bool enough_quiet() const { return busy.size() - busy_rounds >= least_quiet_rounds; }
    bool others_busy() const {
        return machine_work.known() && machine_work.processors > 1 &&
               machine_work.others_busy() >= others_busy_share_to_warn * double(machine_work.processors - 1);
    }
    // What the rounds and launches show of a busy host.
    bool rounds_busy() const {
        return core_shared() || too_few_quiet || slowed_launches > 0 ||
               (busy_rounds > 0 &&
                (!enough_quiet() || (double(busy_rounds) >= busy_share_to_warn * double(busy.size()) &&
                                     figure_shift_percent >= busy_shift_to_warn_percent)));
    }
    bool machine_busy() const { return rounds_busy() || others_busy(); }
};

// Per round of a probe's values: above its quiet level, by the rule above.
std::vector<bool> busy_marks(const std::vector<double> &signal);

// The per-round probes against their quiet levels; the watch's against
// `quickest_reference` core cycles per call, or where that is 0 the quickest
// of the measurement's own rounds. The field's samples are put at the
// launch's clock by `steady` (calibration.h).
Busyness find_busy_rounds(const Measurement &measurement, const std::vector<double> &chain_ticks_per_cycle,
                          double quickest_reference = 0, const std::vector<double> &steady = {});

// A launch's busy rounds as a run finds them: the field at the launch's
// clock by its calibration over all its rounds.
Busyness busy_rounds_of(const Measurement &measurement, double quickest_reference = 0);

// Per kept round that has one, the watch's reference routine in core
// cycles per call, by the median of the rounds' calibrations: a lowered
// clock moves a whole launch, while a single round's chain can be hit by an
// interrupt, and the quickest of thousands of rounds would find that one.
std::vector<double> watch_cycles(const Measurement &measurement,
                                 const std::vector<double> &chain_ticks_per_cycle);

// The fewest of those; 0 without the watch.
double quickest_watch_round(const Measurement &measurement, const std::vector<double> &chain_ticks_per_cycle);

// Per round, the values a probe gives: ticks of the long run less those of
// the short run, over the difference of their additions.
std::vector<double> per_unit_ticks(const std::vector<ProbeSample> &samples, std::uint32_t short_units,
                                   std::uint32_t long_units);
