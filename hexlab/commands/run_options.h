// A run's options from the command line: the settings the analysis and the
// writers read, and what only the commands use (result files, the
// processor, launches and their hand-back, routines of one's own).
#pragma once

#include "hexlab/analysis/launch_reruns.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/analysis/run_settings.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// See the README for the launch-to-launch variances behind it.
constexpr std::uint32_t default_launches = 5;

struct Options : RunSettings {
    // Result file per format name ("csv", "json", ...), for those asked for.
    std::map<std::string, std::string> output_files;
    std::uint32_t processor = 0;
    bool processor_given = false; // by --cpu; else each launch probes for the quietest
    bool use_rdtscp = true;       // where the processor has it
    // The routines to time, by name; empty: all of them.
    std::vector<std::string> only;
    // Fresh processes the measurement runs in, one after another, each with
    // `seconds` / launches of kept rounds; 1: in this process.
    std::uint32_t launches = default_launches;
    // Without --launches, the launches are planned from a pilot's variances
    // (launch_plan.h); with it, `launches` of equal shares.
    bool launches_given = false;
    // --precision: launches go on until every interval on the first text is
    // within this % of its figure, or the run has taken time_cap_seconds;
    // 0: not asked.
    double precision_percent = 0;
    double time_cap_seconds = 60;
    // Launches the host slowed that the run goes again in place of, at most
    // (launch_reruns.h).
    std::uint32_t reruns = most_reruns;
    // Set in a launch of a planned run: its seconds of kept rounds.
    double launch_seconds = 0;
    // Set in a launch: where it hands its measurement back, and the first
    // launch's hand-back whose calls per sample it takes (empty in the first).
    std::string launch_hand_back;
    std::string launch_calls_from;
    std::uint32_t launch_number = 0;    // counted from 0
    std::uint32_t launch_of = 1;        // the launches of the run it is part of
    std::vector<std::string> arguments; // as given after the program's name, for the launches
    // Set in a launch of a run with routines of one's own: the run's check
    // of them (check_verdicts).
    std::vector<std::string> launch_checks;
    // Set in a launch: the run's check of the limit baselines (limit_verdict_words).
    std::vector<std::string> launch_limit_checks;
    // Routines of the user's own, from files (.asm or .bin), timed beside the rest.
    std::vector<std::string> routine_files;
    std::string routine_family; // for files that name no family of their own
    std::string nasm = "nasm";  // the assembler of .asm files, found on PATH unless a path
};
