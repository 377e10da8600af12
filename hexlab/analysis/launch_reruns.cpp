/*
 * Judges launches by the ratio of two timings from the same rounds, the calibration chain's ticks
 * per add over the wide adds', so that the clock's own rate cancels out. The rates of all the
 * launches are then compared together, since the line each must reach comes from the best of them
 * or from the processors' probes. A rate of 0 means not judged all the way through, and such a
 * launch is never marked as slowed.
 */
#include "hexlab/analysis/launch_reruns.h"
#include "hexlab/analysis/busy_rounds.h"
#include "hexlab/analysis/calibration.h"
#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>

double judged_wide_adds(const Measurement &measurement, const std::vector<bool> &busy) {
    const std::size_t rounds = measurement.chain.size();
    // Chain and wide adds are filtered by the same round marks, so they must run in parallel, one
    // entry a round.
    if (rounds < least_judged_rounds || measurement.wide_adds.size() != rounds) return 0;
    const std::vector<bool> counted = counted_rounds(rounds, busy);
    const std::vector<double> chain =
        selected(per_unit_ticks(measurement.chain, measurement.short_chain_adds, measurement.long_chain_adds),
                 counted);
    const std::vector<double> wide = selected(
        per_unit_ticks(measurement.wide_adds, measurement.short_wide_adds, measurement.long_wide_adds),
        counted);
    const double ticks_per_wide_add = median_of(wide);
    // A chain median of 0.8 ticks an add over a wide one of 0.2 gives 4.0 wide adds a cycle. A
    // wide median of 0 would divide by zero, and gives not judged instead.
    return ticks_per_wide_add > 0 ? median_of(chain) / ticks_per_wide_add : 0;
}

double wide_adds_per_cycle_of(const Measurement &measurement) {
    return judged_wide_adds(measurement, busy_rounds_of(measurement).busy);
}

double best_wide_adds_per_cycle(const std::vector<double> &wide_adds_per_cycle) {
    double best = 0;
    for (double rate : wide_adds_per_cycle)
        best = std::max(best, rate);
    return best;
}

std::vector<bool> slowed_to_leave_out(const std::vector<bool> &slowed) {
    const auto clean = static_cast<std::size_t>(std::count(slowed.begin(), slowed.end(), false));
    // Of slowed marks {true, true, false} one launch is clean, fewer than two, so none is left
    // out; of {true, false, false} the first is.
    if (clean < least_clean_launches) return std::vector<bool>(slowed.size(), false);
    return slowed;
}

double unshared_wide_adds(const std::vector<std::vector<ProcessorProbe>> &probes_per_launch) {
    std::vector<double> best;
    // A probe without a positive rate adds nothing, so it cannot pull the median down.
    for (const std::vector<ProcessorProbe> &probes : probes_per_launch)
        for (const ProcessorProbe &probe : probes)
            if (const double most = best_probed_wide_adds(probe.processors); most > 0) best.push_back(most);
    return best.empty() ? 0 : median_of(best);
}

double judged_against(const std::vector<double> &wide_adds_per_cycle, double unshared) {
    return std::max(best_wide_adds_per_cycle(wide_adds_per_cycle), unshared);
}

std::vector<bool> slowed_by_host(const std::vector<double> &wide_adds_per_cycle, double unshared) {
    const double best = judged_against(wide_adds_per_cycle, unshared);
    std::vector<bool> slowed;
    // With a best of 4.0 the line is 0.96 * 4.0 = 3.84: a launch at 3.80 is slowed, one at 3.90 is
    // not.
    for (double rate : wide_adds_per_cycle)
        slowed.push_back(rate > 0 &&
                         (rate < rerun_wide_adds_share * best || rate < least_wide_adds_per_cycle));
    return slowed;
}
