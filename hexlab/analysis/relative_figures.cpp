/*
 * Divides one cell's cost by another's within the same round and summarises the ratios launch by
 * launch. The other functions apply this to a whole table against one reference row, find that row
 * by name, or blank the texts on which the reference is too small to divide by.
 */
#include "hexlab/analysis/relative_figures.h"
#include "hexlab/measure/timing_mode.h"

#include <algorithm>

Figure relative_figure(const CellCost &cost, const CellCost &base,
                       const std::vector<std::size_t> &first_round) {
    LaunchSamples ratios;
    // Without first rounds there is still one launch to hold the ratios. Untimed cells leave the
    // launches empty, and these go to figure_over_launches as they are.
    ratios.launches.resize(std::max<std::size_t>(first_round.size(), 1));
    std::size_t launch = 0;
    if (cost.timed && base.timed)
        for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round) {
            // first_round must ascend: with 0, 100 and 200, round 150 belongs to launch 1. A loop
            // rather than a single step passes over launches that have no rounds.
            while (launch + 1 < first_round.size() && round >= first_round[launch + 1])
                ++launch;
            // A round counts only if both cells kept it, so each ratio compares costs taken in the
            // same round. The test for a positive base also prevents a division by zero.
            if (round < base.ticks_per_call.size() && cost.kept[round] && base.kept[round] &&
                base.ticks_per_call[round] > 0)
                ratios.launches[launch].push_back(cost.ticks_per_call[round] / base.ticks_per_call[round]);
        }
    return figure_over_launches(ratios);
}

std::vector<std::vector<Figure>> relative_figures(const std::vector<std::vector<CellCost>> &costs,
                                                  std::size_t reference,
                                                  const std::vector<std::size_t> &first_round) {
    std::vector<std::vector<Figure>> figures(costs.size());
    for (std::size_t routine = 0; routine < costs.size(); ++routine)
        for (std::size_t text = 0; text < costs[routine].size(); ++text)
            figures[routine].push_back(
                relative_figure(costs[routine][text], costs[reference][text], first_round));
    return figures;
}

// The marks are indexed by text, as drop_ratios_on expects. An untimed reference cell is not
// marked.
std::vector<bool> texts_under_unit(const std::vector<std::vector<CellCost>> &costs, std::size_t reference,
                                   double unit) {
    std::vector<bool> under;
    for (const CellCost &cost : costs[reference])
        under.push_back(under_one_unit(cost, unit));
    return under;
}

// A dropped ratio becomes a default Figure, so the table keeps its shape and indices still match.
void drop_ratios_on(std::vector<std::vector<Figure>> &relative, const std::vector<bool> &texts) {
    for (std::vector<Figure> &row : relative)
        for (std::size_t text = 0; text < row.size() && text < texts.size(); ++text)
            if (texts[text]) row[text] = Figure{};
}

std::vector<std::vector<Figure>> relative_to_named(const Measurement &measurement,
                                                   const std::vector<std::vector<CellCost>> &costs,
                                                   const std::string &name,
                                                   const std::vector<std::size_t> &first_round) {
    // The plain name is searched through all routines before the suffixed one, so a throughput row
    // wins wherever it stands. An empty result means there is no reference.
    if (name.empty()) return {};
    // In --mode latency the routine is timed only as its latency row.
    for (const std::string &row_name : {name, name + std::string(latency_suffix)})
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
            if (measurement.routines[routine]->name == row_name)
                return relative_figures(costs, routine, first_round);
    return {};
}
