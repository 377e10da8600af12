#include "lab/analysis.h"

Calibration calibrate(const Measurement &measurement) {
    Calibration calibration;
    const double adds = static_cast<double>(measurement.long_chain_adds) - measurement.short_chain_adds;
    for (const ChainSample &sample : measurement.chain) {
        const double ticks = static_cast<double>(sample.long_ticks) - static_cast<double>(sample.short_ticks);
        calibration.ticks_per_cycle.push_back(ticks / adds);
    }
    if (!calibration.ticks_per_cycle.empty())
        calibration.summary = summarise(calibration.ticks_per_cycle);
    else
        calibration.summary.unstable = true;
    return calibration;
}

std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement, std::uint32_t calls) {
    std::vector<double> null_median;
    for (const auto &ticks : measurement.null_ticks)
        null_median.push_back(median_of(std::vector<double>(ticks.begin(), ticks.end())));
    std::vector<std::vector<CellCost>> costs(measurement.cells.size());
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine) {
        for (std::size_t text = 0; text < measurement.cells[routine].size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            CellCost cost;
            cost.timed = !cell.wrong() && !cell.ticks.empty();
            for (std::uint64_t ticks : cell.ticks)
                cost.ticks_per_call.push_back((static_cast<double>(ticks) - null_median[text]) / calls);
            if (cost.timed) cost.ticks = summarise(cost.ticks_per_call);
            costs[routine].push_back(std::move(cost));
        }
    }
    return costs;
}
