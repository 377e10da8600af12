// How finely the figures can tell routines apart: the time-stamp counter
// moves in steps (2 ticks on one machine seen, 26 on another), and a figure
// per call resolves one step over the calls of its samples.
#pragma once

#include "hexlab/analysis/analysis.h"

#include <cstdint>
#include <vector>

// A figure is fine enough to rank when the counter's step over its calls is
// at most this many ticks, or at most this share of the figure.
constexpr double finest_ranked_ticks = 0.1;
constexpr double finest_ranked_share = 0.001;

struct CounterResolution {
    std::uint64_t step = 1;    // ticks: the greatest common divisor of every sample
    std::vector<bool> coarse;  // per text: a figure on it is not fine enough to rank
    double coarsest_ticks = 0; // per call, of the coarsest figure
    bool any_coarse() const;
};

CounterResolution counter_resolution(const Measurement &measurement,
                                     const std::vector<std::vector<CellCost>> &costs);

// No interval where the counter cannot resolve it: a cell's interval whose
// half-width, or whose figure, is below the counter's step over its calls is
// the counter's rounding, not the routine's spread (a single call per sample
// whose samples are 0 or one step of 27 ticks gives "0.00 +-0.00"). Such a
// cell keeps its estimate, marked not exact. Its figure over launches keeps
// its interval, widened to at least one step on each side: launches that
// agree to a thousandth of a tick, or a figure within a step of zero (a
// routine that costs nothing beside the loop's own), are known to the
// counter's step, not unknown.
void drop_unresolved_intervals(std::vector<std::vector<CellCost>> &costs, const Measurement &measurement,
                               const CounterResolution &resolution);

// The rankings with the texts whose figures are too coarse left unranked.
std::vector<std::vector<Ranked>> resolved_rankings(std::vector<std::vector<Ranked>> rankings,
                                                   const CounterResolution &resolution);
