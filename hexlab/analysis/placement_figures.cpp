#include "hexlab/analysis/placement_figures.h"
#include "hexlab/measure/placements.h"

#include <algorithm>
#include <cmath>
#include <limits>

CellCost placed_cost(const Report &report, std::size_t copy, std::size_t text) {
    return placed_cost(report.measurement, copy, text, report.options.estimator, report.busyness.busy);
}

PlacementFigures placement_figures(const Report &report, std::size_t routine, std::size_t text) {
    const Measurement &measurement = report.measurement;
    PlacementFigures figures;
    std::vector<double> medians;
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        if (measurement.copies[copy].routine != routine) continue;
        ++figures.copies;
        if (measurement.placed_cells[copy][text].wrong()) {
            figures.wrong.push_back(placements()[measurement.copies[copy].placement].name);
            continue;
        }
        const CellCost cost = placed_cost(report, copy, text);
        if (cost.timed) medians.push_back(cost.estimate.estimate);
    }
    figures.timed = medians.size();
    if (medians.empty()) return figures;
    figures.minimum = *std::min_element(medians.begin(), medians.end());
    figures.maximum = *std::max_element(medians.begin(), medians.end());
    figures.median = median_of(medians);
    figures.spread_percent = figures.median > 0 ? (figures.maximum - figures.minimum) / figures.median * 100
                                                : std::numeric_limits<double>::infinity();
    return figures;
}

std::string rank_by_text(RankBy rank_by, Estimator estimator) {
    const std::string figure = estimator == Estimator::low ? "10th percentile" : "median";
    return rank_by == RankBy::placements ? figure + " over rounds of each round's mean over placements"
                                         : figure + " as built";
}

bool ranking_ticks(const Report &report, std::size_t routine, std::size_t text, double &ticks) {
    if (report.options.rank_by == RankBy::built) {
        const CellCost &cost = report.costs[routine][text];
        ticks = cost.estimate.estimate;
        return cost.timed;
    }
    const std::vector<double> rounds =
        placed_rounds(report.measurement, routine, text, report.options.estimator, report.busyness.busy);
    if (rounds.empty()) return false;
    ticks = ranking_figure(rounds, estimator_quantile(report.options.estimator));
    return std::isfinite(ticks);
}
