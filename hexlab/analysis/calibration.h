// Ticks per core cycle, from the calibration chain of each round.
#pragma once

#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/measure/measure.h"

#include <vector>

struct Calibration {
    std::vector<double> ticks_per_cycle; // one per kept round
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

// Ticks per core cycle from each round's two chains: the difference of
// their ticks over the difference of their additions, one cycle each.
Calibration calibrate(const Measurement &measurement, const std::vector<bool> &busy = {});
