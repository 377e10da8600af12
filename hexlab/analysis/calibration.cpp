/*
 * Turns each round's chain samples into ticks per core cycle, and those into one clock for the
 * launch and a factor per round. calibrate keeps a clock for every round, busy ones included, but
 * draws its summary from the counted rounds' quiet mode. steady_clock then divides that summary's
 * median by each round's clock.
 */
#include "hexlab/analysis/calibration.h"

#include "hexlab/analysis/busy_rounds.h"
#include "hexlab/analysis/counted_rounds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The launch a round belongs to: its rounds are [start, end).
std::pair<std::size_t, std::size_t> launch_of(std::size_t round, std::size_t rounds,
                                              const std::vector<std::size_t> &first_rounds) {
    std::size_t start = 0, end = rounds;
    // first_rounds must ascend, since the last start not after the round wins. With starts 0, 50
    // and 100 in 150 rounds, round 60 gets [50, 100).
    for (std::size_t first : first_rounds) {
        if (first <= round)
            start = first;
        else if (first < end)
            end = first;
    }
    return {start, end};
}

std::vector<double> round_clocks(const std::vector<double> &chain,
                                 const std::vector<std::size_t> &first_rounds) {
    std::vector<double> clocks;
    for (std::size_t round = 0; round < chain.size(); ++round) {
        const auto [start, end] = launch_of(round, chain.size(), first_rounds);
        // Taking the smaller distance keeps the unsigned index from passing below the launch's
        // start: round 51 of a launch from 50 looks at rounds 50 to 53.
        const std::size_t from = round - std::min(round - start, clock_neighbours);
        const std::size_t to = std::min(end, round + clock_neighbours + 1);
        const double around = median_of(std::vector<double>(chain.begin() + from, chain.begin() + to));
        const bool spike = std::fabs(chain[round] - around) > clock_spike_share * around;
        clocks.push_back(spike ? around : chain[round]);
    }
    return clocks;
}

} // namespace

std::vector<double> steady_clock(const Calibration &calibration) {
    if (!calibration.usable()) return {};
    std::vector<double> factors;
    // With a median of 0.70, a round at 0.77 gets about 0.909, so its 1000 ticks count as 909.
    for (double clock : calibration.round_clock)
        factors.push_back(clock > 0 ? calibration.summary.median / clock : 1);
    return factors;
}

Calibration calibrate(const Measurement &measurement, const std::vector<bool> &busy,
                      const std::vector<std::size_t> &first_rounds) {
    Calibration calibration;
    calibration.ticks_per_cycle =
        per_unit_ticks(measurement.chain, measurement.short_chain_adds, measurement.long_chain_adds);
    calibration.round_clock = round_clocks(calibration.ticks_per_cycle, first_rounds);
    std::vector<double> counted =
        selected(calibration.ticks_per_cycle, counted_rounds(calibration.ticks_per_cycle.size(), busy));
    calibration.modes = find_modes(counted);
    const std::vector<bool> in_mode = quiet_mode_marks(counted, calibration.modes);
    counted = selected(counted, in_mode);
    // With nothing counted, unstable makes usable() false: steady_clock returns no factors and
    // unit_ticks falls back to one tick.
    if (!counted.empty())
        calibration.summary = summarise(counted);
    else
        calibration.summary.unstable = true;
    return calibration;
}
