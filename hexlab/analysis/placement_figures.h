// What the placed copies of the contestants came to, as the writers show it
// and as a ranking takes it.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/run_settings.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <string>
#include <vector>

// One routine on one text over its placements, in ticks per call.
struct PlacementFigures {
    std::size_t copies = 0;         // placements of the routine; 0: it is not placed
    std::vector<std::string> wrong; // placements whose copy failed its check on the text
    std::size_t timed = 0;          // placements timed on the text
    // Of the timed placements' medians.
    double minimum = 0;
    double median = 0;
    double maximum = 0;
    double spread_percent = 0; // (maximum - minimum) / median; infinite for a median <= 0
};

// [copy][text]: every placed copy's samples as costs per call, under the
// cells' rules with the run's busy rounds, at the clock `steady` puts them at.
std::vector<std::vector<CellCost>> placed_costs(const Measurement &measurement, Estimator estimator,
                                                const std::vector<bool> &busy = {},
                                                const std::vector<double> &steady = {});

// [routine][text], from the placed copies' costs.
std::vector<std::vector<PlacementFigures>>
placement_figures(const Measurement &measurement, const std::vector<std::vector<CellCost>> &placed_costs);

// The figure a ranking sorts and tests by: "median as built", "10th
// percentile over rounds of each round's mean over placements", "mean over
// the drawn code offsets of their medians", ...
std::string rank_by_text(RankBy rank_by, Estimator estimator, CodeAt code_at = CodeAt::built);
