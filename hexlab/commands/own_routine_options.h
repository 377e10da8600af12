// The options of routines of the user's own: --routine, --family, --nasm
// and --routine-template.
#pragma once

#include "hexlab/commands/run_options.h"

#include <CLI/CLI.hpp>

#include <string>

// template_family is set by --routine-template, whose template then takes
// the place of a run.
void add_own_routine_options(CLI::App &app, Options &options, std::string &template_family);
