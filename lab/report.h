// Everything hexlab found, as its writers take it.
#pragma once

#include "lab/analysis.h"
#include "lab/measure.h"
#include "lab/options.h"
#include "lab/processor_facts.h"

#include <vector>

struct RunFacts {
    ProcessorFacts processor;
    std::uint32_t processor_index = 0;
    bool confined = false;
    bool priority_raised = false;
    bool rdtscp_used = false;
};

struct Report {
    const Options &options;
    const RunFacts &facts;
    const Measurement &measurement;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs; // [routine][text]
};
