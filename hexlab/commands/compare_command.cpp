/*
 * Compares the stored results of two builds, or of several runs of each, and turns the outcome
 * into a table, an optional HTML page and an exit code. compare_command drives it: read_files
 * loads and pools each side, pair_rows matches the results by routine and text and decides which
 * rows the gate judges, and judge_rows gives one verdict per row. The rows, the inputs and the
 * judgements are parallel lists, matched by index from there on. Text is built in full before
 * anything is written, and the page is staged before standard output and committed after it.
 */
#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/option_checks.h"
#include "hexlab/commands/result_files.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/output/compare_page.h"
#include "hexlab/output/report_format.h"
#include "hexlab/results/pooled_runs.h"
#include "hexlab/results/result_schema.h"
#include "hexlab/text/aligned_text.h"
#include "hexlab/text/number_text.h"
#include "hexlab/text/safe_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Key = std::pair<std::string, std::string>; // routine, text

// in_cycles is set once for both runs, by read_files, so that the two figures of a row are never
// in different units.
struct ComparedFiles {
    StoredRun old_run, new_run;
    bool in_cycles = false;
};

struct Row {
    Key key;
    RowInput input;
};

// The rows both files have, and what the rest of the files say.
struct Pairing {
    std::vector<Row> rows;
    std::vector<std::string> notes; // rows not compared, and why
    std::vector<std::string> lost;  // what the gate fails on whatever the figures
    std::string gate;               // which rows the gate judges, in words
};

// A side's files as the lines name them: the file, or the files in turn.
std::string side_name(const std::vector<std::string> &paths) {
    std::string names;
    for (const std::string &path : paths)
        names += (names.empty() ? "" : ", ") + without_controls(path);
    return names;
}

std::string name_of(const Key &key) {
    return without_controls(key.first) + " on \"" + without_controls(key.second) + "\"";
}

// The pointers lead into run.results, so the run must outlive the map and its results must not be
// changed meanwhile. Of two results with the same routine and text, the later one replaces the
// earlier.
std::map<Key, const StoredResult *> by_key(const StoredRun &run) {
    std::map<Key, const StoredResult *> results;
    for (const StoredResult &result : run.results)
        results[{result.routine, result.text}] = &result;
    return results;
}

// Each routine's code: that of its first result that says.
std::map<std::string, std::optional<StoredCode>> code_by_routine(const StoredRun &run) {
    std::map<std::string, std::optional<StoredCode>> code;
    // The subscript creates an empty entry for a routine whose results do not say their code, so
    // each routine of the run ends up as a key.
    for (const StoredResult &result : run.results)
        if (!code[result.routine]) code[result.routine] = result.code;
    return code;
}

bool has_routine(const StoredRun &run, const std::string &name) {
    return std::any_of(run.results.begin(), run.results.end(),
                       [&](const StoredResult &result) { return result.routine == name; });
}

// A run prints a figure only where it kept a sample.
bool timed(const StoredResult &result) {
    // A wrong result counts as untimed even when it holds a figure, since the speed of a wrong
    // answer says nothing.
    return result.check != Check::wrong && (result.ticks || result.cycles);
}

CellStates states_of(const StoredRun &run) {
    CellStates states;
    for (const StoredResult &result : run.results)
        states[{result.routine, result.text}] = {result.check == Check::wrong, timed(result)};
    return states;
}

// Fine files whose figures cannot be taken in cycles, where pooled runs
// are compared in cycles: what they say cannot be judged, which is no
// usage error.
CommandResult uncalibrated_pool(const std::string &files) {
    return fail(inconclusive_exit_code,
                files + ": no usable calibration, and runs pooled a side are compared in cycles only");
}

// The files of one side as one run: the one file, or several runs pooled.
std::optional<CommandResult> read_side(const std::vector<std::string> &paths, const char *side,
                                       StoredRun &run) {
    std::vector<StoredRun> runs;
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string &path = paths[index];
        // Its launches would count twice, as if measured twice.
        for (std::size_t before = 0; before < index; ++before)
            if (same_file(paths[before], path))
                return fail(2, std::string("--") + side + " " + without_controls(path) + ": given twice");
        try {
            runs.push_back(read_result_file(path));
        } catch (const ResultFileError &error) {
            return fail(2, without_controls(path) + ": " + error.what());
        }
    }
    // A single run is passed on as it is, with or without a calibration: it can still be compared
    // in ticks, which pooled runs cannot.
    if (runs.size() == 1) {
        run = std::move(runs.front());
        return std::nullopt;
    }
    for (std::size_t index = 0; index < runs.size(); ++index)
        if (!calibrated(runs[index]))
            return uncalibrated_pool(std::string("--") + side + " " + without_controls(paths[index]));
    std::string why_not;
    run = pooled_runs(runs, why_not);
    if (!why_not.empty()) return fail(2, std::string("--") + side + ": cannot pool these runs: " + why_not);
    return std::nullopt;
}

std::optional<CommandResult> read_files(const CompareRequest &request, ComparedFiles &files) {
    if (auto failed = read_side(request.old_paths, "old", files.old_run)) return failed;
    if (auto failed = read_side(request.new_paths, "new", files.new_run)) return failed;
    // A name that is missing from a file could never form a row, and the gate would silently judge
    // less than was asked.
    for (const std::string &name : request.gate)
        if (!has_routine(files.old_run, name) || !has_routine(files.new_run, name))
            return fail(2, "--gate " + without_controls(name) + ": not a routine of both files");
    // Only the old file is asked here. Where the new file lacks the reference on a text, figure_in
    // gives that row an unjudgeable figure instead.
    if (!request.relative_to.empty() && !has_routine(files.old_run, request.relative_to))
        return fail(2, "--relative-to " + without_controls(request.relative_to) + ": no such routine in " +
                           side_name(request.old_paths));
    // pair_rows leaves the reference routine out, its ratio to itself being 1 by definition, so a
    // gate on it would have no row.
    for (const std::string &name : request.gate)
        if (name == request.relative_to)
            return fail(2, "--gate " + without_controls(name) +
                               ": the routine of --relative-to has no ratio of its own to judge");
    // Ratios divide two figures of one run, so the unit cancels and no calibration is asked for
    // here. Without --relative-to, one uncalibrated side puts both in ticks.
    files.in_cycles =
        !request.relative_to.empty() || (calibrated(files.old_run) && calibrated(files.new_run));
    // Pooled runs have figures in cycles only; ticks would be needed here.
    const bool pooled = request.old_paths.size() > 1 || request.new_paths.size() > 1;
    // read_side has already turned away uncalibrated files on a pooled side, so this catches a
    // single uncalibrated run set against pooled ones. The message names the new side when the old
    // one is calibrated, and the old side otherwise.
    if (!files.in_cycles && pooled)
        return uncalibrated_pool(
            side_name(calibrated(files.old_run) ? request.new_paths : request.old_paths));
    return std::nullopt;
}

// The figures of one row in one file: as printed, or as ratios to the reference.
FileFigure figure_in(const StoredResult &result, const StoredRun &run,
                     const std::map<Key, const StoredResult *> &results, const CompareRequest &request,
                     bool in_cycles) {
    if (request.relative_to.empty()) return file_figure(result, run, in_cycles);
    // The reference is looked up on the same text and in the same run as the result, so whatever
    // slowed that whole run is in both parts of the ratio.
    const auto reference = results.find({request.relative_to, result.text});
    if (reference == results.end()) {
        FileFigure none;
        none.unjudgeable = "no " + without_controls(request.relative_to) + " on the text";
        return none;
    }
    return ratio_figure(result, *reference->second, run);
}

// Gives the offset and its place in a 64-byte line: 200 becomes "200 (line+8)", as 200 is three
// lines of 64 and 8 over.
std::string offset_text(const StoredCode &code) {
    return std::to_string(code.page_offset) + " (line+" + std::to_string(code.page_offset % 64) + ")";
}

// What an information row says: its code, and for a move where both
// files placed copies, the figure over the placements.
std::string information_of(CodeChange change, const std::optional<StoredCode> &old_code,
                           const std::optional<StoredCode> &new_code, const StoredResult &old_result,
                           const StoredResult &new_result) {
    if (change == CodeChange::unchanged) return "code unchanged";
    if (change == CodeChange::unknown) return "code not known";
    std::string text = "moved only, from " + offset_text(*old_code) + " to " + offset_text(*new_code);
    // Both files need a figure over placements, and the old one must be above 0 because it
    // divides: 2.0 then 2.1 gives +5.0%.
    if (old_result.over_placements && new_result.over_placements && *old_result.over_placements > 0) {
        text += "; over placements " +
                formatted("%+.1f%%", 100 * (*new_result.over_placements / *old_result.over_placements - 1));
        if (old_result.placement_spread_percent)
            text += " (copies " + formatted("%.1f%%", *old_result.placement_spread_percent) + " apart)";
    }
    return text;
}

// The routines whose code both files drew per round on every text.
std::set<std::string> drawn_in_both(const ComparedFiles &files) {
    std::map<std::string, bool> old_drawn, new_drawn;
    for (const auto &[run, drawn] :
         {std::pair{&files.old_run, &old_drawn}, std::pair{&files.new_run, &new_drawn}})
        for (const StoredResult &result : run->results) {
            // The first result of a routine sets its flag and later ones can only clear it, so a
            // single text whose code was not drawn takes the routine out.
            const auto [entry, first] = drawn->try_emplace(result.routine, result.code_drawn);
            if (!first) entry->second = entry->second && result.code_drawn;
        }
    std::set<std::string> both;
    for (const auto &[routine, drawn] : old_drawn)
        if (drawn && new_drawn.contains(routine) && new_drawn.at(routine)) both.insert(routine);
    return both;
}

// The routines the gate judges: those named, else those whose code
// changed and, where both files drew the code's offset per round, those
// that only moved, else (nothing changed, or the files do not say) every
// routine.
std::set<std::string> gated_routines(const CompareRequest &request, const ComparedFiles &files,
                                     std::string &described) {
    // Names given by the user settle the gate alone; what happened to the code is then not looked
    // at.
    if (!request.gate.empty()) {
        described = "the routines named by --gate";
        return {request.gate.begin(), request.gate.end()};
    }
    const auto old_code = code_by_routine(files.old_run), new_code = code_by_routine(files.new_run);
    const std::set<std::string> drawn = drawn_in_both(files);
    std::set<std::string> changed;
    std::string names, moved_names;
    for (const auto &[routine, code] : old_code) {
        const auto found = new_code.find(routine);
        if (found == new_code.end()) continue;
        const CodeChange change = code_change(code, found->second);
        if (change == CodeChange::changed) {
            changed.insert(routine);
            names += (names.empty() ? "" : ", ") + without_controls(routine);
        }
        // Moved routines are only noted here. If they went into changed at once, a build where one
        // routine moved and none changed would judge that one alone, where the rule below judges
        // every routine.
        if (change == CodeChange::moved && drawn.contains(routine))
            moved_names += (moved_names.empty() ? "" : ", ") + without_controls(routine);
    }
    if (changed.empty()) {
        described = "every routine (no routine's code changed)";
        for (const auto &[routine, code] : old_code)
            changed.insert(routine);
        return changed;
    }
    described = "the routines whose code changed (" + names + ")";
    if (!moved_names.empty()) {
        // Their figures average over the code's offset: a move does not set them.
        for (const auto &[routine, code] : old_code)
            if (drawn.contains(routine) && new_code.contains(routine) &&
                code_change(code, new_code.at(routine)) == CodeChange::moved)
                changed.insert(routine);
        described += " and those that only moved, their code drawn in both files (" + moved_names + ")";
    }
    described += "; the others for information";
    return changed;
}

Pairing pair_rows(const CompareRequest &request, const ComparedFiles &files) {
    Pairing pairing;
    const auto old_results = by_key(files.old_run), new_results = by_key(files.new_run);
    const auto old_code = code_by_routine(files.old_run), new_code = code_by_routine(files.new_run);
    const std::set<std::string> gated = gated_routines(request, files, pairing.gate);
    // Computed from every result of both runs, not from the rows: a result that is wrong in the
    // new file forms no row, and the gate would otherwise miss it.
    pairing.lost = lost_in_new(states_of(files.old_run), states_of(files.new_run));
    const bool relative = !request.relative_to.empty();
    for (const auto &[key, old_result] : old_results) {
        if (relative && key.first == request.relative_to) continue;
        const auto found = new_results.find(key);
        if (found == new_results.end()) {
            pairing.notes.push_back("only in " + side_name(request.old_paths) + ": " + name_of(key));
            continue;
        }
        const StoredResult &new_result = *found->second;
        // This test stands before the one for timing, because timed is false for a wrong result
        // too and the note would then hide that the routine is wrong. A result wrong in the old
        // file only goes on to that test.
        if (new_result.check == Check::wrong) {
            pairing.notes.push_back(
                (old_result->check == Check::wrong ? "WRONG in both files: " : "WRONG in the new file: ") +
                name_of(key));
            continue;
        }
        if (!timed(*old_result) || !timed(new_result)) {
            pairing.notes.push_back("not timed in both files: " + name_of(key));
            continue;
        }
        Row row{key, {}};
        row.input.old_figure = figure_in(*old_result, files.old_run, old_results, request, files.in_cycles);
        row.input.new_figure = figure_in(new_result, files.new_run, new_results, request, files.in_cycles);
        // Below one, a percentage of the old figure blows up small differences: 0.10 to 0.15 would
        // be +50%, where the difference is 0.05 of a unit. Such rows are judged and shown in the
        // unit itself; ratios never are.
        row.input.in_units = !relative && row.input.old_figure.figure.value < 1;
        // at cannot throw here: both results were found in their runs, and code_by_routine has an
        // entry for every routine of a run.
        const auto &before = old_code.at(key.first), &after = new_code.at(key.first);
        row.input.code = code_change(before, after);
        row.input.gated = gated.contains(key.first);
        row.input.information = information_of(row.input.code, before, after, *old_result, new_result);
        pairing.rows.push_back(std::move(row));
    }
    // The first loop walks the old file's keys, so results that only the new file has are picked
    // up here. They become notes, not rows, and the gate does not judge them.
    for (const auto &[key, result] : new_results)
        if (!old_results.contains(key) && !(relative && key.first == request.relative_to))
            pairing.notes.push_back("only in " + side_name(request.new_paths) + ": " + name_of(key));
    return pairing;
}

// Compares keys alone, not timings or checks: two files that share only a wrong result still go on
// to print their notes and the gate's outcome.
bool shares_a_result(const ComparedFiles &files) {
    const auto new_results = by_key(files.new_run);
    return std::any_of(files.old_run.results.begin(), files.old_run.results.end(),
                       [&](const StoredResult &result) {
                           return new_results.contains({result.routine, result.text});
                       });
}

std::vector<RowInput> inputs_of(const Pairing &pairing) {
    std::vector<RowInput> inputs;
    for (const Row &row : pairing.rows)
        inputs.push_back(row.input);
    return inputs;
}

// An interval need not be symmetric, so the longer side is shown: 10 with an interval of 9.8 to
// 10.3 gives a reach of 0.30 at two decimals. Without degrees of freedom there is no interval, and
// a question mark stands in its place.
std::string reach_text(const Figure &figure, const char *format) {
    return figure.degrees_of_freedom > 0
               ? "\u00b1" + formatted(format, std::max(figure.value - figure.low, figure.high - figure.value))
               : std::string("\u00b1?");
}

// Whether a move sets the figures: in files measured as built it does, and
// a routine that only moved is not judged by default.
std::string code_at_line(const ComparedFiles &files) {
    const auto where = [](const StoredRun &run) { return run.code_drawn ? "drawn per round" : "as built"; };
    if (files.old_run.code_drawn && files.new_run.code_drawn)
        return "code: offsets drawn per round in both files, so a figure does not depend on where the build "
               "put the code: a routine that only moved is judged like any other\r\n";
    return std::string("code: ") + where(files.old_run) + " in the old file, " + where(files.new_run) +
           " in the new: a routine that only moved is shown, not judged, unless named by --gate\r\n";
}

// A side's launches, and the runs they were pooled from.
std::string launches_of(const StoredRun &run, const std::vector<std::string> &paths) {
    return std::to_string(run.launches) +
           (paths.size() > 1 ? " (" + std::to_string(paths.size()) + " runs pooled)" : "");
}

// The lines above the table: what failed, what is compared and how.
std::string preamble(const CompareRequest &request, const ComparedFiles &files, const Pairing &pairing,
                     const std::vector<RowJudgement> &judged) {
    std::string text;
    // Put first because a lost result fails the gate whatever the figures are; gate_summary leaves
    // out its no-failure line on the strength of this one.
    if (!pairing.lost.empty()) {
        std::string list;
        for (const std::string &entry : pairing.lost)
            list += (list.empty() ? "" : "; ") + entry;
        text += "FAIL: right in the old file, not in the new: " + list + "\r\n";
    }
    // Counts how often each reason occurs among the gated rows, so the line can lead with the
    // commonest. With five gated rows, three lacking one thing and one another, it reads "3 of 5
    // gated rows" and points to the last column for the rest.
    std::map<std::string, std::size_t> reasons;
    std::size_t gated = 0;
    for (std::size_t row = 0; row < judged.size(); ++row) {
        if (!pairing.rows[row].input.gated) continue;
        ++gated;
        if (judged[row].verdict == ChangeVerdict::cannot_judge) ++reasons[judged[row].reason];
    }
    if (!reasons.empty()) {
        // The map is sorted by reason and max_element keeps the first of equals, so a tie goes to
        // the same reason each time and the output is repeatable.
        const auto most = std::max_element(reasons.begin(), reasons.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        text += "cannot judge: " + most->first + " (" + std::to_string(most->second) + " of " +
                std::to_string(gated) + " gated rows" +
                (reasons.size() > 1 ? "; other reasons in the last column" : "") + ")\r\n";
    }
    if (files.old_run.processor != files.new_run.processor)
        text += "warning: the files come from different processors (\"" +
                without_controls(files.old_run.processor) + "\" and \"" +
                without_controls(files.new_run.processor) + "\")\r\n";
    const bool relative = !request.relative_to.empty();
    const std::string what =
        relative
            ? "ratios to " + without_controls(request.relative_to) + ", launch by launch"
            : std::string("the runs' figures in ") + (files.in_cycles ? "cycles" : "ticks") + " per call";
    const std::string confidence = formatted("%.0f%%", 100 * interval_confidence);
    text += what + " with their " + confidence +
            " intervals over launches; launches: " + launches_of(files.old_run, request.old_paths) +
            " old, " + launches_of(files.new_run, request.new_paths) + " new\r\n";
    if (request.old_paths.size() == 1 || request.new_paths.size() == 1)
        text += "one run on a side: a state of the host that held a whole run is not in its interval; "
                "two runs of each build taken in turn (--old, --new, --old, --new) put it there\r\n";
    text += "gate: " + pairing.gate + "\r\n";
    text += code_at_line(files);
    text += "change: new against old; the gated rows tested together by Holm's step-down at " + confidence +
            ", each interval at its row's level; same within " + formatted("%g%%", noise_threshold_percent) +
            (relative ? "" : " (in the unit where the old figure is below one)") +
            "; detectable: the least change the row could tell apart\r\n\r\n";
    return text;
}

std::vector<std::vector<std::string>> table_rows(const CompareRequest &request, const Pairing &pairing,
                                                 const std::vector<RowJudgement> &judged) {
    // The header is row 0, so the row of pairing.rows[index] is table[index + 1], which stage_page
    // depends on. The empty headings belong to the columns of reach_text.
    std::vector<std::vector<std::string>> table = {
        {"routine", "text", "code", "old", "", "new", "", "change", "interval", "detectable", "verdict"}};
    // Ratios get four decimals, since a change of 0.1% in a ratio near 1 would vanish in two.
    const char *value_format = request.relative_to.empty() ? "%.2f" : "%.4f";
    for (std::size_t index = 0; index < pairing.rows.size(); ++index) {
        const Row &row = pairing.rows[index];
        const RowJudgement &judgement = judged[index];
        const Figure &before = row.input.old_figure.figure, &after = row.input.new_figure.figure;
        const bool has_change = judgement.change.degrees_of_freedom > 0;
        // For a row in units, percent holds hundredths of a unit rather than a share of the old
        // figure: 5 prints as +0.05. The detectable column divides by 100 for the same reason.
        auto change_text = [&row](double percent) {
            return row.input.in_units ? formatted("%+.2f", percent / 100)
                                      : bounded_percent("%+.2f%%", percent);
        };
        // A value of 0 alone does not mean a missing figure: a routine can cost nothing once the
        // loop's own cost is taken off. Only 0 with no launches prints as a dash.
        const bool has_old = row.input.old_figure.figure.launches > 0 || before.value != 0;
        const bool has_new = row.input.new_figure.figure.launches > 0 || after.value != 0;
        table.push_back(
            {without_controls(row.key.first), "\"" + without_controls(row.key.second) + "\"",
             code_change_text(row.input.code), has_old ? formatted(value_format, before.value) : "-",
             has_old ? reach_text(before, value_format) : "",
             has_new ? formatted(value_format, after.value) : "-",
             has_new ? reach_text(after, value_format) : "",
             has_change ? change_text(judgement.change.percent) : "-",
             has_change ? change_text(judgement.change.low) + " .. " + change_text(judgement.change.high)
                        : "-",
             has_change ? (row.input.in_units ? formatted("%.2f", judgement.detectable / 100)
                                              : bounded_percent("%.1f%%", judgement.detectable))
                        : "-",
             verdict_text(judgement.verdict) + (judgement.reason.empty() ? "" : ": " + judgement.reason)});
    }
    return table;
}

std::string table_text(const std::vector<std::vector<std::string>> &table) {
    // One flag for each of the eleven columns in table_rows' header, in the same order; a column
    // added there needs its flag here.
    return aligned(table, {true, true, true, false, true, false, true, false, false, false, true});
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // end is assigned in the condition, and start moves past both characters of the break. An
    // empty line between two breaks is kept, while a break at the very end adds no line: "a", two
    // breaks, "b" and a break give "a", "" and "b".
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// A figure that moved beyond the noise although the files say its code is
// the same bytes: the page marks it, since only the layout can explain it.
bool moved_without_code_change(CodeChange code, const Change &change) {
    const bool same_bytes = code == CodeChange::moved || code == CodeChange::unchanged;
    // Both tests are needed: the interval must lie wholly on one side of 0, and the change must
    // exceed the threshold. With a threshold of 1, say, a change of 0.2 within 0.1 to 0.3 passes
    // the first but not the second.
    const bool beyond_noise =
        (change.low > 0 || change.high < 0) && std::fabs(change.percent) > noise_threshold_percent;
    return same_bytes && beyond_noise;
}

// With --html: the page of the text's lines and table, staged to be put in
// place whole once standard output has taken the table, or not at all.
std::optional<CommandResult> stage_page(const CompareRequest &request, const std::string &above,
                                        const std::vector<std::vector<std::string>> &table,
                                        const std::string &below, const Pairing &pairing,
                                        const std::vector<RowJudgement> &judged, StagedResults &results,
                                        std::string &text) {
    if (request.html.empty()) return std::nullopt;
    std::vector<std::string> inputs = request.old_paths;
    inputs.insert(inputs.end(), request.new_paths.begin(), request.new_paths.end());
    // Checked before anything is staged: the page must not take the place of a file it was made
    // from, which would lose the run.
    if (const auto replaced = replaced_input({{"html", request.html}}, inputs)) return fail(2, *replaced);
    ComparePage page;
    page.lines_above = lines_of(above);
    page.columns = table.front();
    for (std::size_t index = 0; index < pairing.rows.size(); ++index)
        page.rows.push_back(
            {pairing.rows[index].key.first, pairing.rows[index].key.second, table[index + 1],
             judged[index].change, judged[index].verdict,
             moved_without_code_change(pairing.rows[index].input.code, judged[index].change)});
    page.lines_below = lines_of(below);
    page.old_path = side_name(request.old_paths);
    page.new_path = side_name(request.new_paths);
    page.threshold_percent = noise_threshold_percent;
    page.fail_above = request.fail_above;
    // The text goes back through the reference, as commit asks for it only after standard output
    // has been written.
    text = compare_html(page);
    if (std::string error; !results.prepare({{"html", request.html}}, error)) return fail(1, error);
    return std::nullopt;
}

// The gate's last line: what it fails on, or that nothing failed.
std::string gate_summary(const CompareRequest &request, const Pairing &pairing,
                         const std::vector<RowJudgement> &judged) {
    if (!request.fail_above) return "";
    std::size_t gated = 0, failing = 0, unjudged = 0, blind = 0;
    for (std::size_t row = 0; row < judged.size(); ++row) {
        if (!pairing.rows[row].input.gated) continue;
        ++gated;
        // Each comparison adds 1 or 0. blind counts rows called the same that prove little: with a
        // limit of 3%, a row that could only have shown 4.2% may hide a change of 3.5%.
        blind += judged[row].verdict == ChangeVerdict::same && judged[row].detectable > *request.fail_above;
        failing +=
            judged[row].verdict == ChangeVerdict::slower && judged[row].change.percent > *request.fail_above;
        unjudged += judged[row].verdict == ChangeVerdict::cannot_judge;
    }
    // With a routine lost, the first line has said the gate fails.
    if (failing == 0 && !pairing.lost.empty()) return "";
    // Stands after the test for lost results, whose message already explains the failure, and
    // before the summary, which with no gated rows would read as a pass.
    if (gated == 0) return "no gated row to judge: the gate cannot pass\r\n";
    const std::string limit = formatted("%g", *request.fail_above) + "%";
    std::string text = failing == 0 ? "no gated row is slower by more than " + limit
                                    : std::to_string(failing) + " slower by more than " + limit;
    if (failing == 0 && unjudged > 0) text += "; " + std::to_string(unjudged) + " cannot be judged";
    if (blind > 0)
        text += "; " + std::to_string(blind) + " the same could not have told a change of " + limit +
                " apart (detectable above it)";
    return text + "\r\n";
}

std::string notes_below(const CompareRequest &request, const Pairing &pairing,
                        const std::vector<RowJudgement> &judged) {
    std::string text;
    for (const std::string &note : pairing.notes)
        text += note + "\r\n";
    return text + gate_summary(request, pairing, judged);
}

// OLD NEW, or --old and --new, each side given once one way.
void check_sides_given(const CLI::App &app) {
    const bool positional = app.count("OLD") > 0, named = app.count("--old") + app.count("--new") > 0;
    if (positional && named)
        throw CLI::ValidationError("--old", "give the files as OLD NEW or by --old and --new, not both");
    if (named && (app.count("--old") == 0 || app.count("--new") == 0))
        throw CLI::RequiredError(app.count("--old") == 0 ? "--old" : "--new");
    // OLD is asked for first, so a call without files names OLD, and one with a single file names
    // NEW.
    if (!named && app.count("NEW") == 0) throw CLI::RequiredError(app.count("OLD") == 0 ? "OLD" : "NEW");
}

} // namespace

// The options write into request through references kept in the callbacks, so request must outlive
// the parsing of hexlab's command line. Positional and named files go to the same two lists, and
// check_sides_given is what keeps the two ways from being mixed.
CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request) {
    CLI::App *app =
        hexlab.add_subcommand("compare", "hexlab compare: the figures of two hexlab JSON files, or of "
                                         "several runs a side, routine by routine and text by text");
    const auto one_into = [](std::vector<std::string> &paths) {
        return [&paths](const std::string &path) { paths.push_back(path); };
    };
    const auto all_into = [](std::vector<std::string> &paths) {
        return [&paths](const std::vector<std::string> &given) {
            paths.insert(paths.end(), given.begin(), given.end());
        };
    };
    app->add_option_function<std::string>("OLD", one_into(request.old_paths), "JSON file of the earlier run");
    app->add_option_function<std::string>("NEW", one_into(request.new_paths), "JSON file of the later run");
    // Every --old takes exactly one file, as extra arguments are refused, so a file after it is
    // read as a positional argument; repeating the option appends in the order given.
    app->add_option_function<std::vector<std::string>>(
           "--old", all_into(request.old_paths),
           "a run of the earlier build, in place of OLD; repeatable: the runs' launches pooled, so that a "
           "state "
           "of the host that lasts a run (taken in turn with the later build's runs) counts in the interval")
        ->type_name("FILE")
        ->allow_extra_args(false);
    app->add_option_function<std::vector<std::string>>(
           "--new", all_into(request.new_paths), "a run of the later build, in place of NEW; repeatable")
        ->type_name("FILE")
        ->allow_extra_args(false);
    // Runs after the options have been parsed, when the counts are complete; no single option
    // could tell that the other side is missing.
    app->callback([app] { check_sides_given(*app); });
    // Read as a plain decimal number: a "nan" that CLI11 would take passes
    // every range check and would make the gate pass whatever changed.
    app->add_option_function<std::string>(
           "--fail-above",
           [&request](const std::string &text) {
               request.fail_above = parse_decimal_fraction(text);
               if (!request.fail_above)
                   throw CLI::ValidationError("--fail-above",
                                              "not a decimal number: \"" + without_controls(text) + "\"");
               if (*request.fail_above < noise_threshold_percent)
                   throw CLI::ValidationError("--fail-above", without_controls(text) +
                                                                  " is below the noise threshold of " +
                                                                  formatted("%g", noise_threshold_percent) +
                                                                  "%, inside which every change is \"same\"");
           },
           "exit 1 when a gated routine is slower by more than PERCENT, 3 when a gated row cannot be judged")
        ->type_name("PERCENT");
    app->add_option("--relative-to", request.relative_to,
                    "compare each routine's ratio to routine NAME launch by launch, which a host state that "
                    "slows every routine leaves as it is")
        ->check(not_empty("name"))
        ->type_name("NAME");
    app->add_option("--html", request.html,
                    "write the comparison as one HTML page: a forest plot and the table")
        ->check(not_empty("path"))
        ->type_name("FILE");
    // The comma splits one argument, so --gate a,b judges two routines. An empty list leaves the
    // choice to gated_routines.
    app->add_option("--gate", request.gate,
                    "judge only these routines (default: those whose code changed, or all when none did)")
        ->delimiter(',')
        ->type_name("NAME,...");
    return app;
}

CommandResult compare_command(const CompareRequest &request) {
    ComparedFiles files;
    if (const std::optional<CommandResult> failed = read_files(request, files)) return *failed;
    const Pairing pairing = pair_rows(request, files);
    if (!shares_a_result(files))
        return fail(2, "no routine and text timed in both " + side_name(request.old_paths) + " and " +
                           side_name(request.new_paths));
    const std::vector<RowInput> inputs = inputs_of(pairing);
    // The order is fixed: judge_rows sets the verdicts, mark_undetermined goes over them with the
    // limit, and where the estimators differ judge_none has the last word. The text, the table and
    // the page are made after that, so they and the exit code agree.
    std::vector<RowJudgement> judged = judge_rows(inputs);
    mark_undetermined(judged, inputs, request.fail_above);
    const RunMismatch mismatch = run_mismatch(files.old_run, files.new_run);
    if (mismatch.estimators_differ) judge_none(judged, "the files' estimators differ");
    const std::string above =
        (mismatch.line.empty() ? "" : mismatch.line + "\r\n") + preamble(request, files, pairing, judged);
    const std::vector<std::vector<std::string>> table = table_rows(request, pairing, judged);
    const std::string below = notes_below(request, pairing, judged);
    StagedResults page;
    std::string page_text;
    // The page is staged while nothing has been printed yet, so a bad path ends the command
    // without a table that looks like success.
    if (const std::optional<CommandResult> failed =
            stage_page(request, above, table, below, pairing, judged, page, page_text))
        return *failed;
    // Returning here leaves page uncommitted, so a table that could not be written whole does not
    // leave a new page behind.
    if (!write_all_to_standard_output(above + table_text(table) + below))
        return fail(1, "writing the comparison to standard output failed");
    // Without --html nothing was prepared, and commit is not called. The callback ignores which
    // file it is asked for because there is only one.
    if (std::string error;
        !request.html.empty() && !page.commit([&page_text](const ResultFile &) { return page_text; }, error))
        return fail(1, error);
    // Lost results are passed as a flag of their own, because a result that is wrong or absent in
    // the new file has no judged row that could carry the failure.
    return finished(compare_exit_code(inputs, judged, !pairing.lost.empty(), request.fail_above));
}
