/*
 * Ranks the routines of each text by handing rank_contestants one series of figures per routine,
 * indexed by round, with NaN where a round has none. rank_texts takes the series from the cells as
 * built, and rank_texts_over_placements from placed_rounds, which averages a routine's copies.
 * Both leave out routines without usable figures, so the contestant numbers that come back are
 * positions in the shortened list and are mapped to routine indices.
 */
#include "hexlab/analysis/text_rankings.h"

#include <limits>

std::vector<std::vector<Ranked>> rank_texts(const std::vector<std::vector<CellCost>> &costs,
                                            Estimator estimator, const std::vector<bool> &rows) {
    // The first routine's row sets the number of texts, so every other row must be at least as
    // long.
    const std::size_t texts = costs.empty() ? 0 : costs[0].size();
    std::vector<std::vector<Ranked>> rankings(texts);
    for (std::size_t text = 0; text < texts; ++text) {
        std::vector<std::size_t> routines;
        std::vector<std::vector<double>> per_round;
        for (std::size_t routine = 0; routine < costs.size(); ++routine) {
            const CellCost &cost = costs[routine][text];
            if (!cost.timed || (!rows.empty() && !rows[routine])) continue;
            routines.push_back(routine);
            std::vector<double> rounds;
            // A dropped round keeps its place as NaN instead of being skipped: otherwise round 5
            // of one routine would be paired with round 6 of another.
            for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round)
                rounds.push_back(cost.kept[round] ? cost.ticks_per_call[round]
                                                  : std::numeric_limits<double>::quiet_NaN());
            per_round.push_back(std::move(rounds));
        }
        for (Ranked ranked : rank_contestants(per_round, estimator_quantile(estimator))) {
            // If routine 1 of 0, 1 and 2 was left out, contestant 1 is routine 2.
            ranked.contestant = routines[ranked.contestant];
            rankings[text].push_back(ranked);
        }
    }
    return rankings;
}

std::vector<double> placed_rounds(const Measurement &measurement,
                                  const std::vector<std::vector<CellCost>> &placed_costs, std::size_t routine,
                                  std::size_t text) {
    const std::size_t rounds = measurement.null_ticks[text].size();
    std::vector<double> sums(rounds, 0), counts(rounds, 0);
    bool any_timed = false;
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        if (measurement.copies[copy].routine != routine) continue;
        const PlacedCell &cell = measurement.placed_cells[copy][text];
        const CellCost &cost = placed_costs[copy][text];
        // One copy without a timing takes the routine out of this text's ranking, since a mean
        // over the remaining copies would cover other placements than its rivals' means.
        if (!cost.timed) return {};
        any_timed = true;
        // A copy's sample index is not its round; cell.rounds maps one to the other.
        for (std::size_t sample = 0; sample < cell.rounds.size(); ++sample)
            if (cost.kept[sample] && cell.rounds[sample] < rounds) {
                sums[cell.rounds[sample]] += cost.ticks_per_call[sample];
                ++counts[cell.rounds[sample]];
            }
    }
    if (!any_timed) return {};
    std::vector<double> figure(rounds, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t round = 0; round < rounds; ++round)
        if (counts[round] > 0) figure[round] = sums[round] / counts[round];
    return figure;
}

std::vector<std::vector<Ranked>>
rank_texts_over_placements(const Measurement &measurement,
                           const std::vector<std::vector<CellCost>> &placed_costs, Estimator estimator) {
    const std::size_t texts = measurement.null_ticks.size();
    std::vector<std::vector<Ranked>> rankings(texts);
    for (std::size_t text = 0; text < texts; ++text) {
        std::vector<std::size_t> routines;
        std::vector<std::vector<double>> per_round;
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            std::vector<double> figure = placed_rounds(measurement, placed_costs, routine, text);
            if (figure.empty()) continue;
            routines.push_back(routine);
            per_round.push_back(std::move(figure));
        }
        for (Ranked ranked : rank_contestants(per_round, estimator_quantile(estimator))) {
            ranked.contestant = routines[ranked.contestant];
            rankings[text].push_back(ranked);
        }
    }
    return rankings;
}
