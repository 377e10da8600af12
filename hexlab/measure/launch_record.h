// One launch's measurement with the circumstances it ran in: what a launch
// hands back to the run that started it.
#pragma once

#include "hexlab/measure/measure.h"

#include <cstdint>

struct LaunchRecord {
    Measurement measurement;
    std::uint32_t processor = 0; // the one it started its rounds on
    bool confined = false;
    bool priority_raised = false;
};
