/*
 * Turns raw tick counts into rates and costs: calibrate derives ticks per cycle from the paired
 * chains, while cell_costs takes the null routine's medians once and hands the one for each text
 * to samples_cost.
 */
#include "lab/analysis.h"

Calibration calibrate(const Measurement &measurement) {
    Calibration calibration;
    const double adds = static_cast<double>(measurement.long_chain_adds) - measurement.short_chain_adds;
    for (const ChainSample &sample : measurement.chain) {
        // Subtracting the short chain cancels the overhead both share. The casts come first, so a
        // long chain that took fewer ticks gives a negative rate and not a huge unsigned one. With
        // 1000 and 3000 additions, 2500 and 6500 ticks give 4000 / 2000 = 2.
        const double ticks = static_cast<double>(sample.long_ticks) - static_cast<double>(sample.short_ticks);
        calibration.ticks_per_cycle.push_back(ticks / adds);
    }
    // Without samples there is nothing to summarise; the flag makes usable() false.
    if (!calibration.ticks_per_cycle.empty())
        calibration.summary = summarise(calibration.ticks_per_cycle);
    else
        calibration.summary.unstable = true;
    return calibration;
}

std::vector<double> null_medians(const Measurement &measurement) {
    std::vector<double> medians;
    for (const auto &ticks : measurement.null_ticks)
        medians.push_back(median_of(std::vector<double>(ticks.begin(), ticks.end())));
    return medians;
}

CellCost samples_cost(const std::vector<std::uint64_t> &ticks, double null_median, std::uint32_t calls) {
    CellCost cost;
    cost.timed = !ticks.empty();
    // A sample below the null median gives a negative cost, which is kept.
    for (std::uint64_t sample : ticks)
        cost.ticks_per_call.push_back((static_cast<double>(sample) - null_median) / calls);
    if (cost.timed) cost.ticks = summarise(cost.ticks_per_call);
    return cost;
}

std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement, std::uint32_t calls) {
    const std::vector<double> null_median = null_medians(measurement);
    std::vector<std::vector<CellCost>> costs(measurement.cells.size());
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine) {
        for (std::size_t text = 0; text < measurement.cells[routine].size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            CellCost cost = samples_cost(cell.ticks, null_median[text], calls);
            // A wrong cell keeps its costs and summary but no longer counts as timed.
            cost.timed = cost.timed && !cell.wrong();
            costs[routine].push_back(std::move(cost));
        }
    }
    return costs;
}
