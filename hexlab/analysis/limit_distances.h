// How far each routine is from the limit: its per-round ratio to the
// fastest verified routine of its family on the same text, the limit
// baselines among them.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <optional>
#include <vector>

struct LimitDistance {
    std::optional<std::size_t> limit; // the family's fastest on the text; none when untimed or no family
    Figure ratio;                     // to it, per round; its own is 1; none where limit_near_zero
    // The limit's figure is under one unit: a factor over it says nothing,
    // so the distance is the difference of the figures, in ticks.
    bool limit_near_zero = false;
    double ticks_more = 0;
};

// [routine][text]. The fastest by the cells' estimates; the ratios as
// relative_figures takes them (first_round: the launches' first rounds);
// unit: the ticks of one cycle (one tick, uncalibrated).
std::vector<std::vector<LimitDistance>> limit_distances(const Measurement &measurement,
                                                        const std::vector<std::vector<CellCost>> &costs,
                                                        double unit,
                                                        const std::vector<std::size_t> &first_round = {});
