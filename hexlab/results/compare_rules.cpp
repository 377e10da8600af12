/*
 * Decides whether routines got slower or faster between an old and a new result file, and turns
 * that into row verdicts and an exit code. file_figure and ratio_figure reduce a stored result to
 * a figure, with a reason when it cannot be judged. judge_rows takes pairs of these all at once,
 * because the confidence one row is tested at depends on the others. mark_undetermined and
 * judge_none then revise its judgements in place, so they belong before compare_exit_code. Rows
 * and judgements are parallel vectors, matched by index.
 */
#include "hexlab/results/compare_rules.h"

#include "hexlab/text/safe_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>

const char *verdict_text(ChangeVerdict verdict) {
    switch (verdict) {
    case ChangeVerdict::slower:
        return "slower";
    case ChangeVerdict::faster:
        return "faster";
    case ChangeVerdict::same:
        return "same";
    case ChangeVerdict::information:
        return "not judged";
    case ChangeVerdict::cannot_judge:
        return "cannot judge";
    }
    // Reached only by a value outside the enumerators; leaving out a default label lets the
    // compiler warn when a new verdict has no case.
    return "";
}

const char *code_change_text(CodeChange change) {
    switch (change) {
    case CodeChange::changed:
        return "changed";
    case CodeChange::moved:
        return "moved";
    case CodeChange::unchanged:
        return "unchanged";
    case CodeChange::unknown:
        return "?";
    }
    return "";
}

// Compares hashes first: different ones mean changed, whatever the offsets. Equal hashes at
// different page offsets, say 64 and 128, mean moved. Without a hash on both sides the answer is
// unknown, which mark_undetermined treats like unchanged code.
CodeChange code_change(const std::optional<StoredCode> &old_code, const std::optional<StoredCode> &new_code) {
    if (!old_code || !new_code || old_code->hash.empty() || new_code->hash.empty())
        return CodeChange::unknown;
    if (old_code->hash != new_code->hash) return CodeChange::changed;
    return old_code->page_offset == new_code->page_offset ? CodeChange::unchanged : CodeChange::moved;
}

namespace {

// A launch the host slowed throughout (another thread on its core) ran
// every routine up to twice as slow: a figure that counts one says more of
// the host than of the code, and would be called slower on that alone.
bool counts_a_slowed_launch(const StoredRun &run) {
    for (std::size_t launch = 0; launch < run.launch_slowed.size(); ++launch)
        if (run.launch_slowed[launch] && !left_out(run, launch)) return true;
    return false;
}

// The counted launches' levels (over every routine) further apart than any
// quiet launches are; files that do not say are not held to it.
bool counts_launches_far_apart(const StoredRun &run) {
    // With no usable level the test below becomes -INFINITY > INFINITY, which is false, so such a
    // run is not held back.
    double quickest = INFINITY, slowest = -INFINITY;
    for (std::size_t launch = 0; launch < run.launch_levels.size(); ++launch) {
        const double level = run.launch_levels[launch];
        if (left_out(run, launch) || !std::isfinite(level) || level <= 0) continue;
        quickest = std::min(quickest, level);
        slowest = std::max(slowest, level);
    }
    return slowest > (1 + launches_apart_share) * quickest;
}

// A launch whose samples had no quiet mode gave the mixture's figure; where
// other launches counted had one, or were not bimodal, the spread over the
// launches shows what it did. Older files do not say: every launch.
bool no_quiet_mode_anywhere(const StoredResult &result, std::size_t launches) {
    // With three launches counted and two lacking a quiet mode, 2 >= 3 is false and the figure can
    // still be judged.
    return result.no_quiet_mode &&
           (!result.launches_without_quiet_mode || *result.launches_without_quiet_mode >= launches);
}

// The fewest samples kept in a launch the figure counts; files that do not
// say which sample was kept or from which launch count all, in one launch.
std::size_t fewest_kept_in_a_launch(const StoredResult &result, const StoredRun &run) {
    std::map<std::size_t, std::size_t> kept_in;
    for (std::size_t sample = 0; sample < result.net_ticks_per_call.size(); ++sample) {
        const std::size_t launch = sample < result.launch.size() ? result.launch[sample] : 0;
        if (!counts_launch(result, run, launch)) continue;
        // A sample that was not kept adds 0 but still creates its launch's entry, so a launch with
        // nothing kept gives a fewest of 0 instead of dropping out of the minimum.
        kept_in[launch] += sample < result.kept.size() ? std::size_t(result.kept[sample]) : 1;
    }
    // Stays SIZE_MAX when no sample is counted, so a result without samples is not reported here
    // as having too few.
    std::size_t fewest = SIZE_MAX;
    for (const auto &[launch, kept] : kept_in)
        fewest = std::min(fewest, kept);
    return fewest;
}

// The first reason that applies is returned, and an empty string means none does. The order puts
// disturbance by the host ahead of shortcomings of the samples. The caller passes the number of
// launches behind its own figure, which for a ratio is the number of launch pairs.
std::string unjudgeable_reason(const StoredResult &result, const StoredRun &run, std::size_t launches) {
    if (counts_a_slowed_launch(run)) return "its figure counts launches the host slowed (their cores shared)";
    if (counts_launches_far_apart(run))
        return "its launches counted sit at levels far apart (the host slowed one, though its wide adds did "
               "not show it)";
    if (fewest_kept_in_a_launch(result, run) < least_samples_a_launch)
        return "too few samples in a launch for its figure";
    if (result.few_quiet_rounds) return "its figure took in busy rounds, for want of quiet ones";
    if (no_quiet_mode_anywhere(result, launches)) return "bimodal without a quiet mode in every launch";
    if (launches < least_launches) return "one launch in a file: its launch level is not known";
    return "";
}

} // namespace

FileFigure file_figure(const StoredResult &result, const StoredRun &run, bool in_cycles) {
    FileFigure file;
    const std::optional<StoredFigure> &stored = in_cycles ? result.cycles : result.ticks;
    const std::vector<double> counted = counted_launches(result, run);
    // A result without figures per launch cannot say which launches counted, so the run's own
    // number of launches stands in.
    file.launches = result.launch_cycles.empty() ? run.launches : counted.size();
    if (!stored) {
        file.unjudgeable = "no figure in a file";
        return file;
    }
    file.figure = {stored->estimate,           stored->low,  stored->high, stored->standard_error,
                   stored->degrees_of_freedom, file.launches};
    file.unjudgeable = unjudgeable_reason(result, run, file.launches);
    // Written as a negated comparison so that NaN degrees of freedom are refused too. A reason
    // found earlier is kept.
    if (file.unjudgeable.empty() && !(file.figure.degrees_of_freedom > 0))
        file.unjudgeable = "too few samples for an interval";
    // Asks about cycles even when the figure is in ticks, and looks at the low end of the
    // interval: an estimate of 1.4 with a low end of 0.9 is refused as a divisor. This does not
    // make the row itself unjudgeable; ratio_figure reads it for the reference.
    if (!result.cycles || !(result.cycles->low >= 1))
        file.no_ratio = "the net cost of the reference is not clearly above one cycle";
    return file;
}

// Divides launch by launch instead of dividing the two final figures, so a speed level shared by
// both routines within a launch cancels: 30 over 20 and 33 over 22 both give 1.5, though the
// second launch ran 10% slower.
FileFigure ratio_figure(const StoredResult &result, const StoredResult &reference, const StoredRun &run) {
    FileFigure ratio;
    const FileFigure base = file_figure(reference, run, true);
    if (!base.no_ratio.empty()) {
        ratio.unjudgeable = base.no_ratio;
        return ratio;
    }
    std::vector<double> ratios;
    for (std::size_t launch = 0; launch < result.launch_cycles.size(); ++launch) {
        // Pairs are matched by launch index, so a launch the reference does not have is skipped.
        if (left_out(run, launch) || launch >= reference.launch_cycles.size()) continue;
        const double value = result.launch_cycles[launch], base_value = reference.launch_cycles[launch];
        if (std::isfinite(value) && std::isfinite(base_value) && base_value > 0)
            ratios.push_back(value / base_value);
    }
    ratio.launches = ratios.size();
    ratio.unjudgeable = unjudgeable_reason(result, run, ratio.launches);
    // With nothing to average there is no figure, and a reason must be set even if
    // unjudgeable_reason found none, or the row would look judgeable.
    if (ratios.empty()) {
        if (ratio.unjudgeable.empty()) ratio.unjudgeable = "no launch figures in a file";
        return ratio;
    }
    ratio.figure = figure_over_launch_figures(ratios);
    return ratio;
}

// Sets the change, its confidence and the detectable size, but neither verdict nor reason; the
// caller fills those in.
RowJudgement change_of(const RowInput &row, double confidence) {
    RowJudgement judged;
    judged.confidence = confidence;
    const Figure &before = row.old_figure.figure, &after = row.new_figure.figure;
    judged.change = row.in_units ? difference_between(before, after, confidence)
                                 : change_between(before, after, confidence);
    // Without degrees of freedom there is no t quantile, so detectable keeps its initial value.
    if (judged.change.degrees_of_freedom > 0) {
        const double reach =
            t_quantile(judged.change.degrees_of_freedom, confidence) * judged.change.standard_error;
        // For rows in percent the standard error is on a log scale, so expm1 turns the reach back
        // into percent: a reach of 0.05 becomes about 5.13%. Rows in units are linear and give 5.
        // The noise threshold is the floor, since no smaller change gets a verdict of slower or
        // faster.
        judged.detectable =
            std::max(noise_threshold_percent, row.in_units ? 100 * reach : 100 * std::expm1(reach));
    }
    return judged;
}

namespace {

std::string judgeable_problem(const RowInput &row) {
    if (!row.old_figure.unjudgeable.empty()) return row.old_figure.unjudgeable;
    if (!row.new_figure.unjudgeable.empty()) return row.new_figure.unjudgeable;
    // Only a change in percent needs figures above zero; a row in units is a plain difference and
    // may hold zero or less. The negation also catches NaN.
    if (!row.in_units && (!(row.old_figure.figure.value > 0) || !(row.new_figure.figure.value > 0)))
        return "a figure not above zero has no change in percent";
    return "";
}

// Per gated, judgeable row (by index into rows): the confidence Holm's
// step-down tests it at.
std::map<std::size_t, double> holm_levels(const std::vector<RowInput> &rows,
                                          const std::vector<RowJudgement> &first) {
    std::vector<std::size_t> tested;
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row].gated && first[row].verdict != ChangeVerdict::cannot_judge) tested.push_back(row);
    // Smallest p first, as the step-down needs; the stable sort keeps rows with equal p in their
    // table order, so the levels are reproducible.
    std::stable_sort(tested.begin(), tested.end(),
                     [&](std::size_t a, std::size_t b) { return first[a].change.p < first[b].change.p; });
    std::map<std::size_t, double> levels;
    const double alpha = 1 - interval_confidence;
    double level = alpha;
    bool stopped = false;
    // With alpha at 0.05 and p values of 0.01, 0.03 and 0.04, the first is tested at 0.05 / 3 =
    // 0.0167 and passes. The second is tested at 0.05 / 2 = 0.025 and fails, which stops the
    // steps. The third then stays at 0.025 instead of getting 0.05, at which it would have passed.
    for (std::size_t rank = 0; rank < tested.size(); ++rank) {
        if (!stopped) {
            level = alpha / double(tested.size() - rank);
            stopped = first[tested[rank]].change.p > level;
        }
        // Stored as a confidence for change_of: a level of 0.025 becomes 0.975, which widens the
        // row's interval.
        levels[tested[rank]] = 1 - level;
    }
    return levels;
}

// Both conditions must hold: the interval lies wholly on one side of zero, and the change is
// beyond the noise threshold. A certain but tiny change is therefore same, as is a large one whose
// interval reaches zero.
ChangeVerdict gated_verdict(const Change &change) {
    const double threshold = noise_threshold_percent;
    if (change.low > 0 && change.percent > threshold) return ChangeVerdict::slower;
    if (change.high < 0 && change.percent < -threshold) return ChangeVerdict::faster;
    return ChangeVerdict::same;
}

} // namespace

// Works in two passes, because Holm's levels need the p values of all gated rows before any one of
// them can get its verdict.
std::vector<RowJudgement> judge_rows(const std::vector<RowInput> &rows) {
    std::vector<RowJudgement> judged;
    for (const RowInput &row : rows) {
        RowJudgement first = change_of(row, interval_confidence);
        first.reason = judgeable_problem(row);
        if (first.reason.empty() && !(first.change.degrees_of_freedom > 0))
            first.reason = "too few samples for an interval";
        // same is provisional here; until the second pass it only tells a judgeable row from one
        // that is not.
        first.verdict = first.reason.empty() ? ChangeVerdict::same : ChangeVerdict::cannot_judge;
        judged.push_back(std::move(first));
    }
    const std::map<std::size_t, double> levels = holm_levels(rows, judged);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        RowJudgement &row = judged[index];
        if (row.verdict == ChangeVerdict::cannot_judge) continue;
        if (!rows[index].gated) {
            row.verdict = ChangeVerdict::information;
            row.reason = rows[index].information;
            continue;
        }
        // Replaces the whole judgement, so the verdict has to be set afterwards. The at() finds an
        // entry because holm_levels covers exactly the gated rows that are not cannot_judge, and
        // the checks above have passed over the others.
        row = change_of(rows[index], levels.at(index));
        row.verdict = gated_verdict(row.change);
    }
    return judged;
}

// Needs the verdicts and detectable sizes judge_rows leaves behind, and has to run before
// compare_exit_code for an undecided row to count.
void mark_undetermined(std::vector<RowJudgement> &judged, const std::vector<RowInput> &rows,
                       std::optional<double> fail_above) {
    if (!fail_above) return;
    for (std::size_t index = 0; index < rows.size() && index < judged.size(); ++index) {
        RowJudgement &row = judged[index];
        if (!rows[index].gated || row.verdict != ChangeVerdict::same) continue;
        // Only a slowdown fails the gate, so only a slowdown beyond it that
        // the interval cannot confirm leaves the gate undecided. The same
        // bytes give no cause to doubt, and with a hundred wide rows some
        // lie beyond the gate by chance alone.
        if (rows[index].code != CodeChange::changed) continue;
        // With a gate of 5, a slowdown of 7% whose detectable size is 9% becomes cannot_judge; one
        // of 3% stays same, being within the gate.
        if (row.change.percent > *fail_above && row.detectable > *fail_above) {
            row.verdict = ChangeVerdict::cannot_judge;
            // The fixed words take 59 characters and %g at most 13, so the text fits.
            char text[96];
            std::snprintf(text, sizeof text, "a slowdown beyond %g%% that its interval cannot tell from none",
                          *fail_above);
            row.reason = text;
        }
    }
}

// Returns 0 without a gate and 1 for a lost result or a confirmed slowdown beyond the gate. A
// failing row returns at once, so failure outranks any unjudged row met before it. judgements must
// have an entry for each gated row.
int compare_exit_code(const std::vector<RowInput> &rows, const std::vector<RowJudgement> &judgements,
                      bool lost, std::optional<double> fail_above) {
    if (!fail_above) return 0;
    if (lost) return 1;
    bool unjudged = false, any_gated = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        if (!rows[row].gated) continue;
        any_gated = true;
        const RowJudgement &judged = judgements[row];
        if (judged.verdict == ChangeVerdict::slower && judged.change.percent > *fail_above) return 1;
        unjudged = unjudged || judged.verdict == ChangeVerdict::cannot_judge;
    }
    // A gate with no row to judge has not passed.
    return unjudged || !any_gated ? inconclusive_exit_code : 0;
}

namespace {

std::string calls_text(const StoredRun &run) {
    // A fixed choice relies on calls_per_sample being set. Two runs that chose per cell give the
    // same text, so they count as alike even if their cells used different numbers of calls.
    return run.calls_choice == CallsChoice::fixed ? std::to_string(*run.calls_per_sample) : "chosen per cell";
}

} // namespace

// A difference is reported only where both files state the setting, so a file that leaves it out
// never causes a mismatch.
RunMismatch run_mismatch(const StoredRun &old_run, const StoredRun &new_run) {
    RunMismatch mismatch;
    std::vector<std::string> parts;
    mismatch.estimators_differ =
        !old_run.estimator.empty() && !new_run.estimator.empty() && old_run.estimator != new_run.estimator;
    if (mismatch.estimators_differ)
        parts.push_back("in estimator (old \"" + without_controls(old_run.estimator) + "\", new \"" +
                        without_controls(new_run.estimator) + "\"; no row is judged across estimators)");
    const bool both_say =
        old_run.calls_choice != CallsChoice::not_said && new_run.calls_choice != CallsChoice::not_said;
    if (both_say && calls_text(old_run) != calls_text(new_run))
        parts.push_back("in calls per sample (old " + calls_text(old_run) + ", new " + calls_text(new_run) +
                        ")");
    if (parts.empty()) return mismatch;
    mismatch.line = "the files differ " + parts.front();
    // There are at most two parts, so front and back cover them all.
    if (parts.size() > 1) mismatch.line += " and " + parts.back();
    return mismatch;
}

// Overwrites every row, ungated ones included. Clearing the change leaves no percentage behind,
// and with a gate set, gated rows then lead to the inconclusive exit code unless something was
// lost.
void judge_none(std::vector<RowJudgement> &judged, const std::string &reason) {
    for (RowJudgement &row : judged) {
        row.change = {};
        row.detectable = 0;
        row.verdict = ChangeVerdict::cannot_judge;
        row.reason = reason;
    }
}

namespace {

std::string name_of(const std::pair<std::string, std::string> &key) {
    return without_controls(key.first) + " on \"" + without_controls(key.second) + "\"";
}

} // namespace

// Reports only what got worse: a cell already wrong in the old file is not listed again.
std::vector<std::string> lost_in_new(const CellStates &old_cells, const CellStates &new_cells) {
    std::set<std::string> new_routines;
    for (const auto &[key, cell] : new_cells)
        new_routines.insert(key.first);
    std::vector<std::string> lost;
    std::set<std::string> gone;
    for (const auto &[key, old_cell] : old_cells) {
        const auto found = new_cells.find(key);
        const bool was_right = !old_cell.wrong && old_cell.timed;
        if (found == new_cells.end()) {
            // A routine gone altogether is named once, through the gone set, however many texts it
            // had. If it still appears in the new file on another text, the missing cell is not
            // reported.
            if (was_right && !new_routines.contains(key.first) && gone.insert(key.first).second)
                lost.push_back(without_controls(key.first) + " missing now");
        } else if (found->second.wrong) {
            // Tests only that the old cell was not wrong, so a result that is wrong now is listed
            // even where the old cell had no timing.
            if (!old_cell.wrong) lost.push_back(name_of(key) + " WRONG now");
        } else if (!found->second.timed && was_right) {
            lost.push_back(name_of(key) + " has no kept sample now");
        }
    }
    return lost;
}
