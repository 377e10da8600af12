/*
 * Derives the time-stamp counter's step from the raw ticks of the cells and the null routine, and
 * judges by it which figures say more than the counter can. counter_resolution comes first, since
 * the other two functions take its result: drop_unresolved_intervals edits the costs in place by
 * the step, and resolved_rankings empties the rankings of the coarse texts.
 */
#include "hexlab/analysis/resolution.h"

#include "hexlab/analysis/intervals.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The gcd of 0 and a sample is the sample, so a step of 0 means none seen yet: 54 and then 81 give
// 54, then 27. Samples of 0 change nothing.
std::uint64_t common_step(std::uint64_t step, const std::vector<std::uint64_t> &ticks) {
    for (std::uint64_t sample : ticks)
        step = std::gcd(step, sample);
    return step;
}

// An interval narrower than one step is the counter's rounding of a figure
// that is known to within one step: it widens to that, the standard error
// with it, so that a figure steadier than the counter stays judgeable.
void widen_to_step(Figure &figure, double step) {
    figure.low = std::min(figure.low, figure.value - step);
    figure.high = std::max(figure.high, figure.value + step);
    // The quantile times this error is the interval's reach, so an error of step over quantile
    // reaches one step. The degrees of freedom must be above 0, which the caller checks.
    figure.standard_error = std::max(figure.standard_error, step / t_quantile(figure.degrees_of_freedom));
}

} // namespace

bool CounterResolution::any_coarse() const {
    return std::find(coarse.begin(), coarse.end(), true) != coarse.end();
}

CounterResolution counter_resolution(const Measurement &measurement,
                                     const std::vector<std::vector<CellCost>> &costs) {
    CounterResolution resolution;
    std::uint64_t step = 0;
    for (const auto &cells : measurement.cells)
        for (const Cell &cell : cells)
            step = common_step(step, cell.ticks);
    for (const auto &ticks : measurement.null_ticks)
        step = common_step(step, ticks);
    // With no samples, or only zeros, the divisor stays 0; 1 keeps the step usable.
    resolution.step = std::max<std::uint64_t>(step, 1);
    const std::size_t texts = measurement.null_ticks.size();
    resolution.coarse.assign(texts, false);
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine)
        for (std::size_t text = 0; text < texts; ++text) {
            const Cell &cell = measurement.cells[routine][text];
            if (!costs[routine][text].timed || cell.calls == 0) continue;
            const double ticks = static_cast<double>(resolution.step) / cell.calls;
            const double figure = std::fabs(costs[routine][text].estimate.estimate);
            // Both limits must be passed: a step of 27 over 100 calls is 0.27 ticks, coarse for a
            // figure of 200 (share 0.2) but fine for 300 (0.3). One coarse cell marks the whole
            // text.
            if (ticks > finest_ranked_ticks && ticks > finest_ranked_share * figure) {
                resolution.coarse[text] = true;
                resolution.coarsest_ticks = std::max(resolution.coarsest_ticks, ticks);
            }
        }
    return resolution;
}

void drop_unresolved_intervals(std::vector<std::vector<CellCost>> &costs, const Measurement &measurement,
                               const CounterResolution &resolution) {
    for (std::size_t routine = 0; routine < costs.size() && routine < measurement.cells.size(); ++routine)
        for (std::size_t text = 0; text < costs[routine].size(); ++text) {
            const std::uint32_t calls = measurement.cells[routine][text].calls;
            CellCost &cost = costs[routine][text];
            if (!cost.timed || calls == 0) continue;
            const double step = static_cast<double>(resolution.step) / calls;
            const auto unresolved = [step](double figure, double low, double high) {
                return std::max(figure - low, high - figure) < step || std::fabs(figure) < step;
            };
            if (unresolved(cost.estimate.estimate, cost.estimate.low, cost.estimate.high))
                cost.estimate.exact = false;
            if (cost.figure.degrees_of_freedom > 0 &&
                unresolved(cost.figure.value, cost.figure.low, cost.figure.high))
                widen_to_step(cost.figure, step);
        }
}

std::vector<std::vector<Ranked>> resolved_rankings(std::vector<std::vector<Ranked>> rankings,
                                                   const CounterResolution &resolution) {
    // A coarse text keeps an empty entry, so the indices of the other texts hold.
    for (std::size_t text = 0; text < rankings.size() && text < resolution.coarse.size(); ++text)
        if (resolution.coarse[text]) rankings[text].clear();
    return rankings;
}
