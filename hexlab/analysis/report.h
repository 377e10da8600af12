// Everything hexlab found, as its writers take it.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/settings.h"
#include "hexlab/measure/measure.h"
#include "hexlab/system/run_facts.h"

#include <string>
#include <vector>

struct Report {
    const Options &options;
    const RunFacts &facts;
    const Measurement &measurement;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs; // [routine][text]
    Busyness busyness;
    std::vector<std::vector<Ranked>> rankings; // [text], cheapest first
    // With --relative-to: [routine][text], as relative_figures gives them.
    std::vector<std::vector<Figure>> relative = {};
};
