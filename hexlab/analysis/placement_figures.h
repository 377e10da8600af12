// What the placed copies of the contestants came to, as the writers show it
// and as a ranking takes it.
#pragma once

#include "hexlab/analysis/report.h"

#include <cstddef>
#include <string>
#include <vector>

// A copy's samples on a text, as costs per call.
CellCost placed_cost(const Report &report, std::size_t copy, std::size_t text);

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

PlacementFigures placement_figures(const Report &report, std::size_t routine, std::size_t text);

// The figure a ranking sorts and tests by: "median as built", "10th
// percentile over rounds of each round's mean over placements", ...
std::string rank_by_text(RankBy rank_by, Estimator estimator);

// The figure a ranking takes for a routine on a text, in ticks per call:
// the estimate as built, or with --rank-by placements the estimator's
// quantile over rounds of the copies' mean (placed_rounds); false when
// there is none (wrong, or not placed).
bool ranking_ticks(const Report &report, std::size_t routine, std::size_t text, double &ticks);
