// Where and when a run happened, for results read on other machines.
#pragma once

#include "hexlab/system/run_facts.h"

#include <ctime>
#include <string>

// Fills in the host name, the date, the executable and the time-stamp
// counter's rate.
void add_run_context(RunFacts &facts, const char *executable);

// A moment as ISO 8601 in UTC, e.g. "2024-05-01T12:34:56+00:00".
std::string iso8601_utc(std::time_t moment);
