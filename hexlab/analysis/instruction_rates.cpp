/*
 * Converts each cell's estimate from ticks to core cycles through the calibration's median, then
 * divides its instruction count by that.
 */
#include "hexlab/analysis/instruction_rates.h"

std::vector<std::vector<std::optional<double>>>
instructions_per_cycle(const Measurement &measurement, const std::vector<std::vector<CellCost>> &costs,
                       const Calibration &calibration) {
    std::vector<std::vector<std::optional<double>>> rates(costs.size());
    for (std::size_t routine = 0; routine < costs.size(); ++routine)
        for (std::size_t text = 0; text < costs[routine].size(); ++text) {
            // Added before the checks, so a skipped cell still holds its place in the row.
            std::optional<double> &rate = rates[routine].emplace_back();
            const std::optional<std::uint32_t> &instructions = measurement.cells[routine][text].instructions;
            const CellCost &cost = costs[routine][text];
            if (!instructions || !cost.timed || !(calibration.summary.median > 0)) continue;
            const double cycles = cost.estimate.estimate / calibration.summary.median;
            // 600 ticks at a median of 2 make 300 cycles; 900 instructions then give 3.
            if (cycles >= 1) rate = *instructions / cycles;
        }
    return rates;
}
