/*
 * Turns the samples of placed copies into costs and condenses them to one summary per routine and
 * text. placed_costs builds a row per copy in the order of measurement.copies, and
 * placement_figures reads those rows by the same index, so the two must come from the same
 * measurement. rank_by_text separately words the figure that a ranking uses.
 */
#include "hexlab/analysis/placement_figures.h"
#include "hexlab/measure/placements.h"

#include <algorithm>
#include <limits>

std::vector<std::vector<CellCost>> placed_costs(const Measurement &measurement, Estimator estimator,
                                                const std::vector<bool> &busy,
                                                const std::vector<double> &steady) {
    std::vector<std::vector<CellCost>> costs(measurement.copies.size());
    for (std::size_t copy = 0; copy < costs.size(); ++copy)
        for (std::size_t text = 0; text < measurement.placed_cells[copy].size(); ++text)
            costs[copy].push_back(placed_cost(measurement, copy, text, estimator, busy, steady));
    return costs;
}

namespace {

PlacementFigures figures_of(const Measurement &measurement, const std::vector<std::vector<CellCost>> &costs,
                            std::size_t routine, std::size_t text) {
    PlacementFigures figures;
    std::vector<double> medians;
    // Copies of all routines share one list, so each call scans it whole and picks out those of
    // its routine.
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        if (measurement.copies[copy].routine != routine) continue;
        ++figures.copies;
        // A copy that failed its check is named and then skipped, so its time never enters the
        // figures, even if it has one.
        if (measurement.placed_cells[copy][text].wrong()) {
            figures.wrong.push_back(placements()[measurement.copies[copy].placement].name);
            continue;
        }
        const CellCost &cost = costs[copy][text];
        if (cost.timed) medians.push_back(cost.estimate.estimate);
    }
    figures.timed = medians.size();
    // Without a timed copy the minimum, median and maximum stay 0, so timed has to be looked at
    // before they are used.
    if (medians.empty()) return figures;
    figures.minimum = *std::min_element(medians.begin(), medians.end());
    figures.maximum = *std::max_element(medians.begin(), medians.end());
    figures.median = median_of(medians);
    // Estimates of 9, 10 and 12 give a spread of 30 percent.
    figures.spread_percent = figures.median > 0 ? (figures.maximum - figures.minimum) / figures.median * 100
                                                : std::numeric_limits<double>::infinity();
    return figures;
}

} // namespace

std::vector<std::vector<PlacementFigures>>
placement_figures(const Measurement &measurement, const std::vector<std::vector<CellCost>> &placed_costs) {
    std::vector<std::vector<PlacementFigures>> figures(measurement.routines.size());
    // The first routine's row sets the number of texts for all, which relies on every routine and
    // copy having a cell for each of them.
    const std::size_t texts = measurement.cells.empty() ? 0 : measurement.cells[0].size();
    for (std::size_t routine = 0; routine < figures.size(); ++routine)
        for (std::size_t text = 0; text < texts; ++text)
            figures[routine].push_back(figures_of(measurement, placed_costs, routine, text));
    return figures;
}

std::string rank_by_text(RankBy rank_by, Estimator estimator, CodeAt code_at) {
    const std::string figure = estimator == Estimator::low ? "10th percentile" : "median";
    // This case comes first because code_at has no say in the wording once the ranking goes by
    // placements.
    if (rank_by == RankBy::placements) return figure + " over rounds of each round's mean over placements";
    if (code_at == CodeAt::drawn)
        return "mean over the drawn code offsets of their " +
               std::string(estimator == Estimator::low ? "10th percentiles" : "medians") +
               " (the baselines' " + figure + " as built)";
    return figure + " as built";
}
