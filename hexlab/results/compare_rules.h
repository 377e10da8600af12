// compare's rules: the change of one routine on one text between two
// result files, which rows the gate judges, the verdicts and the exit code.
// The figures are those the runs printed, never re-derived here.
#pragma once

#include "hexlab/analysis/intervals.h"
#include "hexlab/results/result_schema.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Inside this change, in percent, the verdict is "same": two launches of
// one build on an idle machine differ by up to 0.5 %.
constexpr double noise_threshold_percent = 1.0;
// Files with fewer launches than this are not judged: one launch says
// nothing of its launch level, which moved a loop routine's ratio to
// mrvhtodw3 by up to 30 % between launches of one build here.
constexpr std::size_t least_launches = 2;
// A file whose counted launches sit at levels further apart than this (the
// slowest over the quickest, less 1) counted a launch the host slowed
// though its wide adds did not show it. In 127 recorded runs the counted
// launches lay within 3 % of each other but in five: three under a busy
// loop on every processor (8 to 27 %), and two where a quiet launch stood
// beside one slowed 1.6 and 1.8 times.
constexpr double launches_apart_share = 0.25;
// A launch's figure is the median (or 10th percentile) of its kept samples:
// of one or two it is a sample, not a figure, and the interval over such
// launches says nothing of the samples' spread.
constexpr std::size_t least_samples_a_launch = 3;

enum class ChangeVerdict {
    slower,
    faster,
    same,         // no change beyond the noise threshold that its interval shows
    information,  // shown, not judged: the gate is on other routines
    cannot_judge, // with its reason
};
const char *verdict_text(ChangeVerdict verdict);

// What happened to a routine's code between the files.
enum class CodeChange {
    changed,   // its bytes differ
    moved,     // the same bytes at another offset in the page
    unchanged, // the same bytes at the same offset
    unknown,   // a file does not say (older files; compiled baselines have no hash)
};
const char *code_change_text(CodeChange change);
CodeChange code_change(const std::optional<StoredCode> &old_code, const std::optional<StoredCode> &new_code);

// One routine on one text as a file printed it, as compare takes it:
// cycles per call when both runs were calibrated, else ticks.
struct FileFigure {
    Figure figure;
    std::size_t launches = 0; // counted for the figure
    std::string unjudgeable;  // why its figure cannot be judged; empty when it can
    std::string no_ratio;     // as a reference: why no ratio to it is taken
};

// The stored figure with the launches it counts, and what makes it
// unjudgeable: fewer than least_launches launches, a counted launch with
// fewer than least_samples_a_launch kept samples, busy rounds taken in
// for want of quiet ones, bimodal samples without a quiet mode.
FileFigure file_figure(const StoredResult &result, const StoredRun &run, bool in_cycles);

// A routine's figure over that of the reference on the same text, launch
// by launch (each launch's own figures, those counted): the mean of the
// launches' ratios with a t interval on their number less one. None, with
// the reason in `no_ratio`, where the reference's figure is not clearly
// above one unit (its interval's low end below 1): a ratio to nearly
// nothing says nothing, as a percentage of it does not.
FileFigure ratio_figure(const StoredResult &result, const StoredResult &reference, const StoredRun &run);

struct RowInput {
    FileFigure old_figure, new_figure;
    bool in_units = false; // the change in the unit, for old figures below one unit
    bool gated = true;     // judged by the gate; else shown for information
    CodeChange code = CodeChange::unknown;
    std::string information; // what an information row says besides its code
};

struct RowJudgement {
    Change change; // at `confidence`
    double confidence = interval_confidence;
    double detectable =
        0; // the smallest change its interval could tell apart, in percent (of one unit: in_units)
    ChangeVerdict verdict = ChangeVerdict::cannot_judge;
    std::string reason; // why it cannot be judged, or what an information row is
};

// The gated rows are tested together by Holm's step-down at
// interval_confidence for all of them at once: sorted by their p of no
// change, the i-th of m at 1 - (1 - interval_confidence) / (m - i + 1)
// until one fails, which and all after it are taken at its level. Each
// row's interval is at the level it was tested at, so that interval and
// verdict agree; an information row's at interval_confidence. A gated row
// is slower or faster when its interval excludes zero and the change is
// beyond noise_threshold_percent, else the same: a row with an interval is
// judged, however wide; its detectable change says what "same" means.
std::vector<RowJudgement> judge_rows(const std::vector<RowInput> &rows);

// Under --fail-above: a gated row of code that changed that is the same
// although it is slower by more than fail_above percent, its interval too
// wide to tell that from none, cannot be judged. One as far the other way
// is the same: the gate fails only on slowdowns. A row of unchanged or
// unknown code is judged by its interval alone.
void mark_undetermined(std::vector<RowJudgement> &judged, const std::vector<RowInput> &rows,
                       std::optional<double> fail_above);

// The change's interval at `confidence`, its detectable change; no degrees
// of freedom where either figure has no interval.
RowJudgement change_of(const RowInput &row, double confidence);

// Under --fail-above: 1 when something was lost (lost_in_new) or a gated
// row is slower by more than fail_above percent; else 3 when a gated row
// cannot be judged; else 0. Without --fail-above: 0.
constexpr int inconclusive_exit_code = 3;
int compare_exit_code(const std::vector<RowInput> &rows, const std::vector<RowJudgement> &judgements,
                      bool lost, std::optional<double> fail_above);

// What the two runs were measured with that their figures depend on, where
// both files say: the estimator (a median against a 10th percentile is no
// change of the routine) and the calls per sample (--calls, or the pilot's
// per cell). `line` says how they differ, escaped; empty when they do not.
struct RunMismatch {
    std::string line;
    bool estimators_differ = false; // then no row is judged
};
RunMismatch run_mismatch(const StoredRun &old_run, const StoredRun &new_run);

// Every row cannot be judged, for `reason`: its figures are shown, no
// change between them.
void judge_none(std::vector<RowJudgement> &judged, const std::string &reason);

// What a file says of one routine on one text: WRONG, or timed (a sample
// kept) or not.
struct CellState {
    bool wrong = false;
    bool timed = false;
};
using CellStates = std::map<std::pair<std::string, std::string>, CellState>; // by routine and text

// What the gate fails on: each routine and text that was right in the old
// file and is WRONG in the new one or has no kept sample there, and each
// routine right in the old file that the new one has on no text at all ("…
// missing now"). A text the new run did not time is no failure.
std::vector<std::string> lost_in_new(const CellStates &old_cells, const CellStates &new_cells);
