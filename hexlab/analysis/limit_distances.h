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
    Figure ratio;                     // to it, per round; its own is 1
};

// [routine][text]. The fastest by the cells' estimates; the ratios as
// relative_figures takes them (first_round: the launches' first rounds).
std::vector<std::vector<LimitDistance>> limit_distances(const Measurement &measurement,
                                                        const std::vector<std::vector<CellCost>> &costs,
                                                        const std::vector<std::size_t> &first_round = {});
