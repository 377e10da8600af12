// The results of several hexlab runs, read from hexlab's JSON and joined on
// what they share.
#pragma once

#include "hexlab/results/result_schema.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One routine on one text, as a run's JSON gives it.
struct RunResult {
    std::optional<Check> check; // none when the file gives none
    // The run's printed figure (its estimate), else its samples' median.
    std::optional<double> cycles; // core cycles per call
    std::optional<double> ticks;  // time-stamp ticks per call
    bool unstable = false;
};

struct MachineRun {
    std::string file; // as named on the command line
    std::string brand;
    std::string host;
    bool rough_cycles = false;                                        // the run's calibration was not usable
    std::uint32_t launches = 1;                                       // its figures were taken over
    std::vector<std::string> routines;                                // in order of first appearance
    std::vector<std::string> texts;                                   // escaped, as the JSON holds them
    std::map<std::pair<std::string, std::string>, RunResult> results; // by routine and text
};

// The run a hexlab JSON document holds; none when it is not one of a
// version this hexlab reads, with the reason in `problem`.
std::optional<MachineRun> read_run(const nlohmann::json &document, const std::string &file,
                                   std::string &problem);

// The same from a run read already.
MachineRun machine_run(const StoredRun &stored, const std::string &file);

struct MergedTable {
    std::vector<std::string> machines;   // a column label per run
    std::vector<std::string> files;      // per run
    std::vector<bool> rough_cycles;      // per run
    std::vector<std::uint32_t> launches; // per run
    std::vector<std::string> routines;   // those every run has, in the first run's order
    std::vector<std::string> texts;
    std::vector<std::vector<std::vector<std::optional<RunResult>>>> cells; // [routine][text][run]
    std::vector<std::string> left_out; // one line per routine or text that not every run has
};

// Columns are labelled by processor brand, with a short host tag where two
// brands are equal, and the file where the hosts are equal too.
MergedTable merge_runs(const std::vector<MachineRun> &runs);

// One cell as the merged writers show it: "12.34", "~12" for rough cycles,
// "123.40 ticks" without cycles, "wrong", "-" where the run lacks it; then
// the marks.
std::string merged_cell_text(const std::optional<RunResult> &result, bool rough_cycles);

// The text the chart shows: "ABCDEF01" where every run has it, else the
// first shared text; empty when no text is shared.
std::string chart_text(const MergedTable &table);

std::string merged_markdown(const MergedTable &table);
std::string merged_csv(const MergedTable &table);
std::string merged_svg(const MergedTable &table);
// One HTML page: the table, sortable and filtered by routine and text, the
// chart, and the runs it joins.
std::string merged_html(const MergedTable &table);
