#include "hexlab/analysis/calibration.h"

#include "hexlab/analysis/busy_rounds.h"
#include "hexlab/analysis/counted_rounds.h"

Calibration calibrate(const Measurement &measurement, const std::vector<bool> &busy) {
    Calibration calibration;
    calibration.ticks_per_cycle =
        per_unit_ticks(measurement.chain, measurement.short_chain_adds, measurement.long_chain_adds);
    std::vector<double> counted =
        selected(calibration.ticks_per_cycle, counted_rounds(calibration.ticks_per_cycle.size(), busy));
    calibration.modes = find_modes(counted);
    const std::vector<bool> in_mode = quiet_mode_marks(counted, calibration.modes);
    counted = selected(counted, in_mode);
    if (!counted.empty())
        calibration.summary = summarise(counted);
    else
        calibration.summary.unstable = true;
    return calibration;
}
