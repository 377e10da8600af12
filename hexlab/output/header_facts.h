// For the writers: what a run knows about its machine and its plan, as the
// one list that every report's header is written from (table, CSV, JSON,
// Markdown and Google Benchmark's context).
#pragma once

#include "hexlab/analysis/report.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

struct HeaderFact {
    std::string name;      // as the table and the CSV show it, e.g. "invariant TSC"
    std::string key;       // as a key of Google Benchmark's context, e.g. "invariant_tsc"
    std::string text;      // its value as they show it
    nlohmann::json fields; // the same for JSON: an object of one or more header keys
};

std::vector<HeaderFact> header_facts(const Report &report);
