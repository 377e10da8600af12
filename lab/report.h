// Everything hexlab found, and the forms it is written in.
#pragma once

#include "lab/analysis.h"
#include "lab/measure.h"
#include "lab/options.h"
#include "lab/processor.h"

#include <ostream>
#include <string>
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

// How the timed stretches are closed off.
std::string serialisation_text(bool rdtscp_used);

// The header and the aligned table, lines ending in CR LF.
std::string table_text(const Report &report);

// Comment lines (#) with the header's facts, then one row per raw sample.
void write_csv(std::ostream &out, const Report &report);

void write_json(std::ostream &out, const Report &report);

// Median cost per call against text length, with min-max whiskers.
void write_svg(std::ostream &out, const Report &report);
