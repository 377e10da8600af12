// Small pieces of text that more than one writer shows the same way.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/launch_figures.h"
#include "hexlab/analysis/report.h"
#include "hexlab/measure/measure.h"
#include "hexlab/text/number_text.h"

#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

struct Report;

// What a writer built in out; throws std::length_error when out could not
// take it all (a string in a 32-bit process stops at 1 GiB), so that a cut
// file is never written as if whole.
std::string whole_text(const std::ostringstream &out);

// "1.23%", "inf" for an infinite spread, "n/a" where there is none (NaN).
std::string err_text(double err_percent);

// A cost per call in core cycles: precise with a usable calibration, else a
// whole number marked as rough; "-" without a calibration.
std::string cycles_text(double ticks, const Calibration &calibration);

// "±0.02": the larger distance from the estimate to either end of its
// interval, in the unit cycles_text shows; "" without a calibration, or
// where too few samples give no interval at that confidence.
std::string plus_minus_text(const Interval &interval, const Calibration &calibration);

// "1.034 ±0.004": a ratio with the larger distance to either end of its
// interval; "-" for a figure without samples.
std::string ratio_text(const Figure &ratio);
// A routine's distance to the limit of its family on a text: "x 1.80 ±0.05",
// "+1.00 cycles" where the limit's figure is under one cycle, "limit" for
// the fastest itself, "-" for none.
std::string limit_text(const Report &report, std::size_t routine, std::size_t text);
// A cell's instructions per call, "81"; "-" where it was not counted.
std::string instructions_text(const Cell &cell);
// A cell's instructions per cycle, "5.07"; "-" where there is none.
std::string instructions_per_cycle_text(const Report &report, std::size_t routine, std::size_t text);
// "IPC above the dispatch width of 6" where a cell's instructions per cycle
// exceed what the core can dispatch: its net figure is partly hidden under
// the loop's and the call's own work. "" elsewhere, and where the width is
// not known.
std::string dispatch_mark(const Report &report, std::size_t routine, std::size_t text);
// "WRONG: " and the value against the expected one, or the failure of a
// routine's check.
std::string wrong_text(const Cell &cell);

// "two states: 4.40 in 2 of 16 launches, 7.00 in 14": the levels a cell's
// launches fell into, in core cycles; "" where they are at one.
std::string states_text(const LaunchFigure &figure);

// How the timed stretches are closed off.
std::string serialisation_text(bool rdtscp_used);
// What each sample starts from in the vector registers, by the states
// cleared before it (vector_state.h).
std::string vector_state_text(std::uint32_t cleared_states);

// A cell's marks as the tables show them: its launches' states (launches
// may be null), "unstable", "busy", the modes, "unchecked", joined by commas.
std::string marks_of(const Cell &cell, const CellCost &cost, const LaunchFigure *launches);
// The same for a cell of the report, its dispatch_mark after them.
std::string row_marks(const Report &report, std::size_t routine, std::size_t text);

// The rows of a text in the tables' order, each its rank ("-" when not
// ranked) and its routine: the ranked cheapest first, then any timed
// routine the ranking leaves out.
std::vector<std::pair<std::string, std::size_t>> table_order(const Report &report, std::size_t text);
