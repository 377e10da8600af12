// By how much the layout drawn for each round moves a cell: its kept
// samples grouped by where the round's stack, or its text, lay within the
// page, in quarters of it.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/measure/measure.h"

#include <cstddef>

constexpr std::size_t layout_groups = 4;
// A group needs this many kept samples for its median to count.
constexpr std::size_t least_group_samples = 8;

struct LayoutSpread {
    // (max - min) / median of the groups' medians, in percent; NaN with
    // fewer than two groups of enough samples.
    double stack_percent = 0;
    double text_percent = 0;
};

LayoutSpread layout_spread(const Measurement &measurement, const CellCost &cost, std::size_t text);
