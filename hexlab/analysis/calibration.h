// Ticks per core cycle, from the calibration chain of each round.
#pragma once

#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <vector>

// The core's clock moves between rounds (0.70 to 0.78 ticks a cycle within
// one launch on a Zen 4), and every routine's ticks move with it, the null
// routine's too. Each round's ticks are put at the launch's clock by its own
// chain, unless that stands more than clock_spike_share from the median of
// it and its clock_neighbours on each side: an interrupt hit the chain, and
// that median stands for it.
constexpr std::size_t clock_neighbours = 2;
constexpr double clock_spike_share = 0.10;

struct Calibration {
    std::vector<double> ticks_per_cycle; // one per kept round
    std::vector<double> round_clock;     // per kept round, its clock by the rule above
    // Of the quiet rounds when there are enough, else of all; of their
    // quiet mode when they are bimodal and one is found.
    Summary summary;
    Modes modes;
    bool usable() const { return !summary.unstable && summary.median > 0; }
};

// The ticks of the unit figures are shown in: a core cycle, or one tick
// where the calibration is not usable.
inline double unit_ticks(const Calibration &calibration) {
    return calibration.usable() ? calibration.summary.median : 1;
}

// Per kept round, the factor that puts its ticks at the calibration's clock:
// its figure's ticks per cycle over the round's. Empty where the
// calibration is not usable: ticks are taken as they are.
std::vector<double> steady_clock(const Calibration &calibration);

// A round's factor; 1 where there is none.
inline double clock_factor(const std::vector<double> &steady, std::size_t round) {
    return round < steady.size() ? steady[round] : 1;
}

// Values taken one a round, each at the launch's clock.
template <typename T>
std::vector<double> at_steady_clock(const std::vector<T> &values, const std::vector<double> &steady) {
    std::vector<double> steadied;
    for (std::size_t round = 0; round < values.size(); ++round)
        steadied.push_back(static_cast<double>(values[round]) * clock_factor(steady, round));
    return steadied;
}

// Ticks per core cycle from each round's two chains: the difference of
// their ticks over the difference of their additions, one cycle each.
// first_rounds: where each launch's rounds start, so that no round's clock
// is judged by another launch's neighbours.
Calibration calibrate(const Measurement &measurement, const std::vector<bool> &busy = {},
                      const std::vector<std::size_t> &first_rounds = {});
