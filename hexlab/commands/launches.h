// The measurement run in fresh processes of this program, one launch after
// another, each handing its measurement back through a file of this run.
#pragma once

#include "hexlab/analysis/launches.h"
#include "hexlab/commands/run_options.h"
#include "hexlab/measure/placements.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct LaunchesRun {
    std::vector<LaunchRecord> records; // one per launch, in order, when all succeeded
    std::vector<double> wall_seconds;  // per launch, from its start to its hand-back read
    std::vector<double> seconds;       // per launch, its turn's seconds (0: its share of the run)
    double rerun_wall_seconds = 0;     // that the launches run again took, before they were
    int exit_code = 0;                 // else the failed launch's, and the line that says so
    std::string error;
};

// The seconds and samples of launch `launch` of `launches`: the run's shares.
void share_of_run(const Options &options, std::uint32_t launch, std::uint32_t launches, double &seconds,
                  std::uint32_t &samples);

// What the next launch is to do: its seconds of kept rounds (0: its share of
// the run, share_of_run), and the launches the run plans so far, for the
// lines that name it.
struct LaunchTurn {
    LaunchTurn() = default;
    LaunchTurn(double seconds, std::uint32_t of, std::optional<std::uint32_t> rerun_of = std::nullopt)
        : seconds(seconds), of(of), rerun_of(rerun_of) {}
    double seconds = 0;
    std::uint32_t of = 0;
    std::optional<std::uint32_t> rerun_of; // the launch it takes the place of, counted from 0
};

// The next launch, from the launches so far and what each took on the
// wall; none: the run has launched enough.
using NextLaunch = std::function<std::optional<LaunchTurn>(const LaunchesRun &so_far)>;

// Runs launches with the user's arguments (after the program name) for as
// long as `next` asks, at most `most_launches` and most_reruns more that
// take the place of a launch run before, their copies and routines of
// one's own read back as the run's own (read_hand_back). A launch's own
// error line, its interrupt, its end by a signal or an exception, a
// hand-back it never wrote and a cell it finds right where the first launch
// found it wrong (or the other way round) end the run with the line and the
// exit code that say which launch it was. The launches' files are in a
// folder of the run's own (see the README).
LaunchesRun run_launches(const std::vector<std::string> &arguments, std::uint32_t most_launches,
                         const NextLaunch &next, std::span<const PlacedCopy> copies,
                         std::span<const OwnRoutine> own_routines, const std::vector<LabText> &texts,
                         const std::function<void(std::uint32_t)> &starting);

// How a launch that ended with a code other than 0 ends the run: the exit
// code and the rest of the line after "launch N of M". `said` is its own
// error line, `exception` the name of what ended it on Windows.
struct LaunchFailure {
    int exit_code;
    std::string line;
};
LaunchFailure launch_failure(int code, const std::string &said, const std::string &exception,
                             bool folder_is_full);

// Empty when this process is a launch that a run of hexlab started (its
// hand-back holds the token the run gave it), with the run's process id in
// parent_id; else the line that refuses the launch options.
std::string launch_token_refusal(const std::string &hand_back_path, long &parent_id);

// A launch's part: hands its measurement back to options.launch_hand_back.
// False, with the line in `error`, when it cannot.
bool hand_back(const LaunchRecord &record, const std::string &path, std::string &error);

// Whether a later launch measured what the first did, with its calls per
// sample, so that their rounds pool.
bool same_plan(const Measurement &first, const Measurement &later);

// The first launch's calls per sample for a later launch; false, with the
// line in `error`, when its hand-back cannot be read.
bool read_first_launch(const std::string &path, std::span<const PlacedCopy> copies,
                       std::span<const OwnRoutine> own_routines, Measurement &first, std::string &error);
