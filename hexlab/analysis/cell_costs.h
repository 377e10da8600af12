// Each cell's samples as costs per call, less the null routine's cost,
// and its figure with its interval.
#pragma once

#include "hexlab/analysis/estimator.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CellCost {
    bool timed = false;                 // false when the routine was wrong on the text
    std::vector<double> ticks_per_call; // per kept round, less the null routine's cost
    // per kept round: counts for the estimate, a quiet round's sample (of
    // the quiet mode, where the samples are bimodal)
    std::vector<bool> kept;
    std::size_t outliers = 0;      // kept samples above the outlier rule's line; they count
    Modes modes;                   // of the quiet rounds' samples
    std::size_t mode_left_out = 0; // samples of the slow mode left out
    std::size_t busy_left_out = 0; // samples of busy rounds left out
    bool few_quiet = false;        // busy rounds taken in, for want of quiet ones
    Summary ticks;                 // of the kept samples
    Interval estimate;             // the estimator's value and its 95 % interval, in ticks
    Figure figure;                 // the same, with its standard error and degrees of freedom
    // Launches counted whose samples were bimodal without a quiet mode: all of theirs count.
    std::size_t launches_without_quiet_mode = 0;
    // Per kept round of a routine whose code was drawn: the placement it ran
    // at, the group its figure is balanced over; empty as built.
    std::vector<std::uint32_t> code_placements;

    // Whether the writers show an interval: the figure has one and the
    // samples' own is exact (not too few, not below the counter's step).
    bool interval_shown() const { return figure.degrees_of_freedom > 0 && estimate.exact; }
};

// [routine][text]: each sample at the launch's clock by its round's factor
// in `steady` (calibration.h; none: as taken), less the null routine's cost
// for its number of calls, divided by the calls; the busy rounds and the
// outliers left out.
std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement,
                                              const std::vector<bool> &busy = {},
                                              Estimator estimator = Estimator::median,
                                              const std::vector<double> &steady = {});

// A placed copy's samples on a text, as costs per call, under the same
// rules as a cell's: each sample counts, and is steadied, by the round it
// was taken in.
CellCost placed_cost(const Measurement &measurement, std::size_t copy, std::size_t text,
                     Estimator estimator = Estimator::median, const std::vector<bool> &busy = {},
                     const std::vector<double> &steady = {});
