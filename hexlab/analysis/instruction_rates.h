// Instructions per cycle beside each figure: the instructions a call
// executes (counted by single-stepping) over its core cycles per call.
#pragma once

#include "hexlab/analysis/calibration.h"
#include "hexlab/analysis/cell_costs.h"
#include "hexlab/measure/measure.h"

#include <optional>
#include <vector>

// [routine][text]: the cell's instructions per call over its figure in core
// cycles per call (the estimate, net of the null routine). None where the
// cell has no count or no figure, without a calibration, and where the
// figure is under one cycle: a rate over nearly nothing says nothing.
std::vector<std::vector<std::optional<double>>>
instructions_per_cycle(const Measurement &measurement, const std::vector<std::vector<CellCost>> &costs,
                       const Calibration &calibration);
