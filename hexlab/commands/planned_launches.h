// How many launches a run takes: as asked with --launches, or planned from
// a pilot's variances (launch_plan.h); with --precision, more until every
// interval on the first text is narrow enough or the time cap is reached.
#pragma once

#include "hexlab/analysis/launch_plan.h"
#include "hexlab/commands/launches.h"
#include "hexlab/commands/run_options.h"

#include <cstdint>

// The launches a run may take at most: their share of most_samples.
std::uint32_t most_launches_of(const Options &options);

// The run's NextLaunch: fills `plan` as it decides.
NextLaunch launch_planner(const Options &options, LaunchPlan &plan);
