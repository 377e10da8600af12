// What a run knows of its machine and of how it ran there.
#pragma once

#include "hexlab/system/frequency_facts.h"
#include "hexlab/system/processor_facts.h"

#include <cstdint>
#include <string>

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
