// From raw ticks to costs per call, in ticks and in core cycles.
#pragma once

#include "lab/measure.h"
#include "lab/statistics.h"

#include <vector>

struct Calibration {
    std::vector<double> ticks_per_cycle; // one per kept round
    Summary summary;
    bool usable() const { return !summary.unstable && summary.median > 0; }
};

// Ticks per core cycle from each round's two chains: the difference of
// their ticks over the difference of their additions, one cycle each.
Calibration calibrate(const Measurement &measurement);

struct CellCost {
    bool timed = false;                 // false when the routine was wrong on the text
    std::vector<double> ticks_per_call; // per kept sample, less the null routine's median
    Summary ticks;                      // of ticks_per_call
};

// The median null-routine sample of each text.
std::vector<double> null_medians(const Measurement &measurement);

// Samples of a routine that was right on its text: each less the median
// null-routine sample of the text, divided by the calls per sample.
CellCost samples_cost(const std::vector<std::uint64_t> &ticks, double null_median, std::uint32_t calls);

// [routine][text], each sample less the median null-routine sample of its
// text, divided by the calls per sample.
std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement, std::uint32_t calls);
