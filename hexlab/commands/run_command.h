// hexlab [run]: times the contestants and writes the table and the result
// files asked for.
#pragma once

#include "hexlab/analysis/settings.h"
#include "hexlab/commands/command_result.h"

// `output_closed`: standard output was closed when hexlab started, so the
// table would be lost. `executable` is argv[0], for the header. Fails with 2
// for a processor or result files that do not fit, with 1 when a step of
// the run or a write failed.
CommandResult run_command(Options options, bool output_closed, const char *executable);
