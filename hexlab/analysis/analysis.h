// From raw ticks to costs per call, in ticks and in core cycles: the busy
// rounds, the calibration, the cells' costs, the rankings and the figures
// relative to one routine.
#pragma once

#include "hexlab/analysis/busy_rounds.h"
#include "hexlab/analysis/calibration.h"
#include "hexlab/analysis/cell_costs.h"
#include "hexlab/analysis/estimator.h"
#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/ranking.h"
#include "hexlab/analysis/relative_figures.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/analysis/text_rankings.h"
