/*
 * Finds, for each timed cell, the cheapest timed routine of the same family on the same text and
 * states the distance to it. Families are compared together with the kind of loop, so latency rows
 * meet only latency rows. The distance is a per-round ratio, or a plain difference in ticks when
 * the cheapest figure is too small to divide by.
 */
#include "hexlab/analysis/limit_distances.h"
#include "hexlab/analysis/relative_figures.h"

#include <string_view>

namespace {

// Its reference's family, and the loop that timed it: a latency figure's
// limit is the family's lowest latency.
std::optional<std::pair<std::string_view, bool>> family_of(const Measurement &measurement,
                                                           std::size_t routine) {
    if (!measurement.references[routine]) return std::nullopt;
    return std::pair<std::string_view, bool>(measurement.references[routine]->family,
                                             is_latency_row(measurement.routines[routine]->name));
}

// The timed routine of the family with the lowest estimate on the text.
std::optional<std::size_t> fastest_of_family(const Measurement &measurement,
                                             const std::vector<std::vector<CellCost>> &costs,
                                             std::pair<std::string_view, bool> family, std::size_t text) {
    std::optional<std::size_t> fastest;
    for (std::size_t routine = 0; routine < costs.size(); ++routine) {
        const CellCost &cost = costs[routine][text];
        // A routine without a reference yields nullopt, which never equals a family, so it cannot
        // become the limit.
        if (!cost.timed || family_of(measurement, routine) != family) continue;
        // The strict comparison leaves a tie with the routine of the lower index.
        if (!fastest || cost.estimate.estimate < costs[*fastest][text].estimate.estimate) fastest = routine;
    }
    return fastest;
}

} // namespace

std::vector<std::vector<LimitDistance>> limit_distances(const Measurement &measurement,
                                                        const std::vector<std::vector<CellCost>> &costs,
                                                        double unit,
                                                        const std::vector<std::size_t> &first_round) {
    std::vector<std::vector<LimitDistance>> distances(costs.size());
    for (std::size_t routine = 0; routine < costs.size(); ++routine) {
        const auto family = family_of(measurement, routine);
        for (std::size_t text = 0; text < costs[routine].size(); ++text) {
            LimitDistance distance;
            // A timed cell is itself a candidate, so the search finds at least that cell, and the
            // fastest routine is its own limit.
            if (family && costs[routine][text].timed)
                distance.limit = fastest_of_family(measurement, costs, *family, text);
            if (distance.limit) {
                const CellCost &limit = costs[*distance.limit][text];
                distance.limit_near_zero = under_one_unit(limit, unit);
                // With a unit of 1, a limit at 0.2 ticks and a routine at 3.2 give ticks_more 3,
                // where the ratio would be 16 and swing with every small change of the limit.
                if (distance.limit_near_zero)
                    distance.ticks_more = costs[routine][text].estimate.estimate - limit.estimate.estimate;
                else
                    distance.ratio = relative_figure(costs[routine][text], limit, first_round);
            }
            distances[routine].push_back(distance);
        }
    }
    return distances;
}
