// The routines ranked on each text, as built or over their placements.
#pragma once

#include "hexlab/analysis/cell_costs.h"
#include "hexlab/analysis/estimator.h"
#include "hexlab/analysis/ranking.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <vector>

// [text]: the timed routines of each text ranked by their figures (the
// estimator's quantile of the kept samples), each pair tested on that
// figure over the rounds both keep. rows: the routines to rank; empty: all.
std::vector<std::vector<Ranked>> rank_texts(const std::vector<std::vector<CellCost>> &costs,
                                            Estimator estimator = Estimator::median,
                                            const std::vector<bool> &rows = {});

// Per round, the mean of a routine's placed copies sampled in it (NaN where
// none counts); empty when the routine is not placed or a copy was wrong.
// placed_costs: [copy][text], each copy's placed_cost.
std::vector<double> placed_rounds(const Measurement &measurement,
                                  const std::vector<std::vector<CellCost>> &placed_costs, std::size_t routine,
                                  std::size_t text);

// [text]: the placed routines of each text ranked by one figure: the
// estimator's quantile over the rounds of the mean of the routine's copies
// sampled in that round, each pair tested on it. A round samples every routine's copies at the same
// placements, so the rounds compare like with like. Routines with a copy
// that was wrong on the text, and routines not placed, are not ranked.
std::vector<std::vector<Ranked>>
rank_texts_over_placements(const Measurement &measurement,
                           const std::vector<std::vector<CellCost>> &placed_costs,
                           Estimator estimator = Estimator::median);
