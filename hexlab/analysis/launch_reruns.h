// Launches the host slowed throughout, told by a probe and not by the
// routines' own figures, and run again: a thread on the other half of the
// core (another tenant's, or another process's) slows every routine of a
// whole launch by up to twice, and no floor of the launch's own rounds can
// show it, for all of them are slow. The wide adds can: five independent
// chains of adds, which a core of its own runs at its arithmetic units'
// width (3.9 to 4.0 a cycle on Zen 3) and a shared one at 2.5 to 3.6.
// Calibrated on recorded runs (tests/hexlab/fixtures/recorded/launch_reruns.json,
// docs/method.md): no launch that ran at the run's usual speed fell below
// the share below, every launch slowed by 25 % and more did.
#pragma once

#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/processor_probe.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A launch is slowed by the host when its wide adds per core cycle, at its
// quiet floors (Busyness::wide_adds_per_cycle), fall below this share of
// the rate it is judged against (judged_against), or below
// least_wide_adds_per_cycle. Higher than the probe's share: a launch's rate
// is a median over its rounds, steadier than a probe's. In 1921 recorded
// launches of a Zen 4 the quiet ones (every routine within 2 % of quiet)
// read 0.973 of the rate and more, and 15 of the 16 at 0.94 to 0.97 ran
// slow (2 to 10 of 10 routines 5 % and more); at 0.957 half the routines
// of one ran 6 to 30 % slow and moved its run's figures by 5 %.
constexpr double rerun_wide_adds_share = 0.96;
// A run runs slowed launches again at most this often, and for at most
// this share of --time more on the wall, so that a default run stays
// within 10 s.
constexpr std::uint32_t most_reruns = 3;
constexpr double rerun_share_of_time = 0.3;
// Nor where the launches, by the time gone, the rerun's and the kept
// rounds' time still to come, would end past this share of --time: on a
// host slow enough that launches go on for quiet rounds, a default run ends
// within 10 s.
constexpr double rerun_end_share_of_time = 1.4;

// The fewest rounds a launch's wide adds are judged on. A pilot launch on a
// shared core fits fewer rounds in its share of time: on this Zen 4 the
// quiet ones took 37 rounds and more, and of 866 slowed ones 147 took 12 to
// 29. A floor of 30 left exactly those unjudged, and counted; judged on 10
// rounds and more, 146 of the 147 fall below the rule's line.
constexpr std::size_t least_judged_rounds = least_counted_quiet_rounds;

// The wide adds per core cycle the rule judges a launch by: the median
// calibration chain's ticks per add over the median wide adds' ticks per
// add, over the rounds its figures count (counted_rounds.h, by its busy
// marks); 0 (never slowed) when it kept fewer than least_judged_rounds
// rounds or has no wide adds.
double judged_wide_adds(const Measurement &measurement, const std::vector<bool> &busy);
// The same, with the launch's busy marks found here.
double wide_adds_per_cycle_of(const Measurement &measurement);

// The wide adds a cycle of a core not shared, as each launch's probes of
// the processors found it: per probe its best processor's, the median over
// all the probes (one processor read 4.2 where the others read 3.95); 0
// without a probe.
double unshared_wide_adds(const std::vector<std::vector<ProcessorProbe>> &probes_per_launch);

// The rate a launch is judged against: the best launch's, or an unshared
// core's by the probes where that is more. A run whose every counted launch
// shared its core alike (3.3 to 3.6 a cycle, every routine 1.5 times as
// slow, while the probes found cores at 3.9 to 4.0) has no best launch to
// tell them by. In 290 recorded runs of this Zen 4 the probes' rate caught
// 11 such launches and took no launch that ran at its usual speed.
double judged_against(const std::vector<double> &wide_adds_per_cycle, double unshared);

// Per launch, from their wide adds per core cycle (0: not measured, never
// slowed): whether the host slowed it, by the rule above; `unshared` from
// the run's probes (0: none).
std::vector<bool> slowed_by_host(const std::vector<double> &wide_adds_per_cycle, double unshared = 0);

// The launches the host slowed that the figures leave out: all of them
// where at least least_clean_launches others were not slowed, else none
// (they are counted, and the run says MACHINE BUSY). What is left out goes
// by the probe, never by a routine's figure.
constexpr std::size_t least_clean_launches = 2;
std::vector<bool> slowed_to_leave_out(const std::vector<bool> &slowed);

// The most wide adds per core cycle of the launches; 0 without any.
double best_wide_adds_per_cycle(const std::vector<double> &wide_adds_per_cycle);

// A launch run again, or kept though slowed.
struct SlowedLaunch {
    std::uint32_t launch = 0;       // counted from 0
    double wide_adds_per_cycle = 0; // its own
    double best = 0;                // what it was judged against, then (judged_against)
};

enum class KeptWhy { reruns_used_up, no_time_left };

struct LaunchReruns {
    std::vector<SlowedLaunch> reruns; // in the order run
    std::vector<SlowedLaunch> kept;   // slowed launches the run kept
    KeptWhy kept_why = KeptWhy::reruns_used_up;
};
