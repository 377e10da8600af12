// hexlab's result file (--json) as the commands read it back: the figures
// compare and merge need, under the keys json_writer.cpp writes them.
#pragma once

#include "hexlab/measure/check.h"

#include "hexlab/results/result_keys.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A figure as the run printed it: its estimate with its interval, standard
// error and degrees of freedom (0: no interval).
struct StoredFigure {
    double estimate = 0, low = 0, high = 0;
    double standard_error = 0, degrees_of_freedom = 0;
};

// Where a routine's code was and what its bytes were: a hash of its bytes
// (empty where the run did not know their extent) and the entry's offset in
// its page.
struct StoredCode {
    std::string hash;
    std::uint32_t page_offset = 0;
};

// One routine on one text.
struct StoredResult {
    std::string routine;
    std::string text;                       // escaped, as the file holds it
    std::optional<Check> check;             // none when not given, or not a check's word
    std::vector<double> net_ticks_per_call; // one per sample
    std::vector<bool> kept;                 // one per sample, when given
    std::optional<double> median_cycles;    // per call
    std::optional<double> median_ticks;     // per call
    bool unstable = false;
    // The launch of each sample, when given; without it, all of one launch.
    std::vector<std::size_t> launch;
    bool few_quiet_rounds = false; // busy rounds taken in, for want of quiet ones
    bool no_quiet_mode = false;    // bimodal samples without a quiet mode
    // In how many of the launches counted; none in older files.
    std::optional<std::size_t> launches_without_quiet_mode;
    // The figures the run printed: over its launches, and each launch's own
    // in core cycles (NaN where a launch timed nothing); none in older files.
    std::optional<StoredFigure> cycles, ticks;
    std::vector<double> launch_cycles;
    std::optional<StoredCode> code;
    // The figure over the placements, the median of the copies' (cycles,
    // else ticks), and how far apart the copies were; none without copies.
    std::optional<double> over_placements, placement_spread_percent;
    // Its code was drawn per round (code_at "drawn"), so its figure does not
    // belong to where the build put it; false as built and in older files.
    bool code_drawn = false;
};

// How a run chose its calls per sample: its header's calls_per_sample, a
// number (--calls) or null (the pilot's, per cell), or no such key.
enum class CallsChoice { not_said, pilot, fixed };

struct StoredRun {
    std::string processor; // the brand text
    std::string host;
    std::optional<bool> calibration_usable; // none without a calibration
    double ticks_per_cycle = 0;             // 0 when the file gives none
    bool machine_busy = false;              // the header's busy mark
    std::uint32_t launches = 1;             // its figures were taken over; 1 for files without
    std::string estimator;                  // "median", "low", ...; empty when not given
    CallsChoice calls_choice = CallsChoice::not_said;
    std::optional<std::uint32_t> calls_per_sample; // with CallsChoice::fixed: the count --calls gave
    std::vector<bool> launch_left_out;             // per launch, when the file says
    std::vector<bool> launch_slowed;               // per launch: its core was shared, by the run's rule
    std::vector<double> launch_levels;             // per launch, 1 for a typical one; NaN where not said
    bool code_drawn = false;                       // the header's code_at is "drawn"
    std::vector<StoredResult> results;             // in the file's order
};

// Whether the run's figures in cycles can be taken: a usable calibration
// with its ticks per cycle.
bool calibrated(const StoredRun &run);
// Whether the run left launch out of its figures (false where it does not say).
bool left_out(const StoredRun &run, std::size_t launch);
// Whether a result's figure counts the launch: not left out, and with a
// figure of its own where the file gives each launch's (older files: all).
bool counts_launch(const StoredResult &result, const StoredRun &run, std::size_t launch);
// A result's launch figures that its run counted: those given and not left out.
std::vector<double> counted_launches(const StoredResult &result, const StoredRun &run);

// Why a document is not a result file this hexlab reads, in a few words.
struct ResultFileError : std::runtime_error {
    ResultFileError(const std::string &reason, bool unknown_version)
        : std::runtime_error(reason), unknown_version(unknown_version) {}
    bool unknown_version; // hexlab's, but of a version this one does not read
};

// Throws ResultFileError. Keys it does not need are ignored, so that files
// of every version it reads are read alike. Refused besides: a routine and
// text given twice, a figure that is not a finite number within
// largest_figure, a timed result without its cycles where the run was
// calibrated (a field renamed or lost), a calibration outside
// plausible_ticks_per_cycle, a launch count above most_launches and a
// sample's launch number not below the file's count.
void from_json(const nlohmann::json &document, StoredRun &run);

// No cost of one call comes near a billion ticks (about half a second).
constexpr double largest_figure = 1e9;

// Time-stamp ticks per core cycle of any machine hexlab runs on: the counter
// and the core clock within a factor of 20 of each other. Beyond, the
// figures in cycles are no cost a call can have.
constexpr double least_ticks_per_cycle = 0.05;
constexpr double most_ticks_per_cycle = 20;

// The largest result file read: a run keeps at most 1 000 000 samples, whose
// JSON takes about 32 MB, and a file is parsed whole in memory.
constexpr std::uintmax_t largest_result_file = 256u << 20;

// The result file at path, read and parsed; throws ResultFileError saying
// why not: it cannot be read, is a folder, is larger than
// largest_result_file, is not JSON (found at its first byte where it can
// be), or is no result file this hexlab reads.
StoredRun read_result_file(const std::string &path);
