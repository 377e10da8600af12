// Each routine's cost against a reference routine's, round by round.
#pragma once

#include "hexlab/analysis/cell_costs.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/measure/measure.h"

#include <cstddef>
#include <string>
#include <vector>

// A cell's cost in a round over a reference cell's in the same round, over
// the rounds both keep and where the reference's is above 0; the median of
// those ratios with its interval (figure_over_launches, the launches
// starting at the rounds in first_round; none: one launch). A host state
// that slows every routine alike cancels. The reference's own ratio is 1;
// untimed cells have no samples. relative_figures: [routine][text], to the
// routine `reference`.
Figure relative_figure(const CellCost &cost, const CellCost &base,
                       const std::vector<std::size_t> &first_round = {});
std::vector<std::vector<Figure>> relative_figures(const std::vector<std::vector<CellCost>> &costs,
                                                  std::size_t reference,
                                                  const std::vector<std::size_t> &first_round = {});

// A timed figure under `unit` ticks (one cycle, or one tick uncalibrated):
// a ratio to a figure near zero says nothing, however narrow its interval.
inline bool under_one_unit(const CellCost &cost, double unit) {
    return cost.timed && cost.estimate.estimate < unit;
}

// The texts on which the reference's figure is under one unit; those texts
// get no ratios.
std::vector<bool> texts_under_unit(const std::vector<std::vector<CellCost>> &costs, std::size_t reference,
                                   double unit);
void drop_ratios_on(std::vector<std::vector<Figure>> &relative, const std::vector<bool> &texts);

// relative_figures to the measured routine called `name`; none when the
// name is empty or no such routine was measured.
std::vector<std::vector<Figure>> relative_to_named(const Measurement &measurement,
                                                   const std::vector<std::vector<CellCost>> &costs,
                                                   const std::string &name,
                                                   const std::vector<std::size_t> &first_round = {});
