// hexlab [run]: times the contestants and writes the table and the result
// files asked for.
#pragma once

#include "hexlab/commands/command_result.h"
#include "hexlab/commands/run_options.h"
#include "hexlab/measure/measure.h"

#include <string>
#include <vector>

// `output_closed`: standard output was closed when hexlab started, so the
// table would be lost. `executable` is argv[0], for the header. Fails with 2
// for a processor or result files that do not fit, with 1 when a step of
// the run or a write failed.
CommandResult run_command(Options options, bool output_closed, const char *executable);

// A run in which a routine gave a WRONG result ends with this code, after
// its table and result files are written: they record what was wrong.
constexpr int wrong_result_exit_code = 4;

// One line naming the routines that gave a WRONG result, and on which text;
// empty when none did.
std::string wrong_results_line(const Measurement &measurement, const std::vector<LabText> &texts);
