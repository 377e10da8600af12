// Everything hexlab found, as its writers take it.
#pragma once

#include "lab/analysis.h"
#include "lab/frequency_facts.h"
#include "lab/measure.h"
#include "lab/options.h"
#include "lab/processor_facts.h"

#include <string>
#include <vector>

struct RunFacts {
    ProcessorFacts processor;
    std::uint32_t processor_index = 0;
    bool confined = false;
    bool priority_raised = false;
    bool rdtscp_used = false;
    std::string host;                // the machine's network name, empty when unknown
    std::string date;                // of the run's start, ISO 8601 in UTC
    std::string executable;          // as it was started
    double tsc_ticks_per_second = 0; // against the system clock; 0 when not measured
    FrequencyScaling frequency_scaling;
};

struct Report {
    const Options &options;
    const RunFacts &facts;
    const Measurement &measurement;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs; // [routine][text]
    Busyness busyness;
    std::vector<std::vector<Ranked>> rankings; // [text], cheapest first
};
