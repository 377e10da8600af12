#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/results/result_schema.h"
#include "hexlab/text/aligned_text.h"
#include "hexlab/text/safe_text.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// One routine on one text as a result file holds it: its net ticks per
// call in each round, NaN where the round's sample does not count, and the
// launch each round belongs to (an optional "launch" array of the result;
// without it, all rounds are of one launch).
struct Series {
    bool wrong = false;
    std::vector<double> rounds;
    std::vector<std::size_t> launch;
    bool busy = false;          // too few quiet rounds: busy rounds taken in
    bool no_quiet_mode = false; // bimodal, and no quiet mode found
    bool timed() const {
        return std::any_of(rounds.begin(), rounds.end(), [](double round) { return std::isfinite(round); });
    }
};

struct ComparedRun {
    std::string path;
    std::string processor;
    double ticks_per_cycle = 0; // 0 without a usable calibration
    bool machine_busy = false;
    std::uint32_t launches = 1; // that its figures were taken over
    std::string estimator;      // empty when the file does not say
    std::optional<std::uint32_t> calls_per_sample;
    // (routine, text) -> its series; none of rounds when not timed.
    std::map<std::pair<std::string, std::string>, Series> series;
};

Series series_of(const StoredResult &result) {
    Series series;
    series.wrong = result.check == Check::wrong;
    if (series.wrong) return series;
    const std::vector<double> &net = result.net_ticks_per_call;
    for (std::size_t i = 0; i < net.size(); ++i) {
        const bool counts = result.kept.size() != net.size() || result.kept[i];
        series.rounds.push_back(counts ? net[i] : std::numeric_limits<double>::quiet_NaN());
        series.launch.push_back(result.launch.size() == net.size() ? result.launch[i] : 0);
    }
    series.busy = result.few_quiet_rounds;
    series.no_quiet_mode = result.no_quiet_mode;
    return series;
}

ComparedRun compared_run(const std::string &path, const StoredRun &stored) {
    ComparedRun file;
    file.path = path;
    file.processor = stored.processor;
    file.launches = stored.launches;
    file.estimator = stored.estimator;
    file.calls_per_sample = stored.calls_per_sample;
    if (stored.calibration_usable.value_or(false)) file.ticks_per_cycle = stored.ticks_per_cycle;
    file.machine_busy = stored.machine_busy;
    for (const StoredResult &result : stored.results)
        file.series[{result.routine, result.text}] = series_of(result);
    return file;
}

// The counted values of a series, by launch, divided by `scale`.
LaunchSamples launch_samples(const Series &series, double scale) {
    LaunchSamples samples;
    for (std::size_t round = 0; round < series.rounds.size(); ++round) {
        if (!std::isfinite(series.rounds[round])) continue;
        if (samples.launches.size() <= series.launch[round])
            samples.launches.resize(series.launch[round] + 1);
        samples.launches[series.launch[round]].push_back(series.rounds[round] / scale);
    }
    return samples;
}

// Each round's value of `series` over that of `reference` in the same
// round, where both count and the reference's is above 0.
Series ratio_series(const Series &series, const Series &reference) {
    Series ratio = series;
    ratio.busy = series.busy || reference.busy;
    ratio.no_quiet_mode = series.no_quiet_mode || reference.no_quiet_mode;
    for (std::size_t round = 0; round < ratio.rounds.size(); ++round) {
        const double base = round < reference.rounds.size() ? reference.rounds[round]
                                                            : std::numeric_limits<double>::quiet_NaN();
        ratio.rounds[round] =
            base > 0 ? series.rounds[round] / base : std::numeric_limits<double>::quiet_NaN();
    }
    return ratio;
}

struct Row {
    std::string routine, text;
    Comparison comparison;
};

// Figures of two estimators are not one figure measured twice.
bool other_estimators(const ComparedRun &old_file, const ComparedRun &new_file) {
    return !old_file.estimator.empty() && !new_file.estimator.empty() &&
           old_file.estimator != new_file.estimator;
}

std::string calls_text(const std::optional<std::uint32_t> &calls) {
    return calls ? std::to_string(*calls) : "chosen by the pilot";
}

// The first lines: files measured unlike each other, whose figures are not
// one measurement taken twice.
std::string unlike_runs_warnings(const ComparedRun &old_file, const ComparedRun &new_file) {
    std::string text;
    if (other_estimators(old_file, new_file))
        text += "warning: the files come from different estimators (" + without_controls(old_file.estimator) +
                " and " + without_controls(new_file.estimator) + "): no verdict across them\r\n";
    if (old_file.calls_per_sample != new_file.calls_per_sample)
        text += "warning: the files come from different calls per sample (" +
                calls_text(old_file.calls_per_sample) + " and " + calls_text(new_file.calls_per_sample) +
                ")\r\n";
    return text;
}

std::string name_of(const std::pair<std::string, std::string> &key) {
    return without_controls(key.first) + " on \"" + without_controls(key.second) + "\"";
}

} // namespace

namespace {

// Two batches' worth in every launch that has samples.
bool enough_samples(const LaunchSamples &samples) {
    bool any = false;
    for (const auto &launch : samples.launches) {
        if (launch.empty()) continue;
        if (launch.size() < 2 * least_batch_rounds) return false;
        any = true;
    }
    return any;
}

} // namespace

Comparison compare_figures(const LaunchSamples &old_samples, const LaunchSamples &new_samples,
                           std::size_t rows, bool absolute) {
    Comparison row;
    row.old_figure = figure_over_launches(old_samples);
    row.new_figure = figure_over_launches(new_samples);
    row.confidence = 1 - (1 - interval_confidence) / static_cast<double>(std::max<std::size_t>(rows, 1));
    auto inconclusive = [&row](const std::string &reason) {
        row.verdict = "inconclusive";
        row.reason = reason;
        return row;
    };
    if (!enough_samples(old_samples) || !enough_samples(new_samples) ||
        !(row.old_figure.degrees_of_freedom > 0) || !(row.new_figure.degrees_of_freedom > 0))
        return inconclusive("too few samples for an interval");
    row.in_units = absolute && row.old_figure.value < 1;
    if (!row.in_units && (!(row.old_figure.value > 0) || !(row.new_figure.value > 0)))
        return inconclusive("a figure not above zero has no change in percent");
    row.change = row.in_units ? difference_between(row.old_figure, row.new_figure, row.confidence)
                              : change_between(row.old_figure, row.new_figure, row.confidence);
    if (row.old_figure.launches < least_launches || row.new_figure.launches < least_launches)
        return inconclusive("one launch in a file: its launch level is not known");
    const Change &change = row.change;
    const double threshold = noise_threshold_percent;
    if (change.low > 0 && change.percent > threshold)
        row.verdict = "slower";
    else if (change.high < 0 && change.percent < -threshold)
        row.verdict = "faster";
    else if ((change.low >= -threshold && change.high <= threshold) ||
             ((change.low > 0 || change.high < 0) && std::fabs(change.percent) <= threshold))
        row.verdict = "same";
    else
        return inconclusive(formatted("the interval reaches beyond the noise threshold of %g%%", threshold));
    return row;
}

CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request) {
    CLI::App *app = hexlab.add_subcommand(
        "compare",
        "hexlab compare: the figures of two hexlab JSON files, routine by routine and text by text");
    app->add_option("OLD", request.old_path, "JSON file of the earlier run")->required();
    app->add_option("NEW", request.new_path, "JSON file of the later run")->required();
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
           "exit 1 when a routine is slower by more than PERCENT, 3 when a row is inconclusive")
        ->type_name("PERCENT");
    app->add_option("--relative-to", request.relative_to,
                    "compare each routine's per-round ratio to routine NAME, which a host state that slows "
                    "every routine leaves as it is")
        ->type_name("NAME");
    return app;
}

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
            if (was_right && !new_routines.contains(key.first) && gone.insert(key.first).second)
                lost.push_back(without_controls(key.first) + " missing now");
        } else if (found->second.wrong) {
            if (!old_cell.wrong) lost.push_back(name_of(key) + " WRONG now");
        } else if (!found->second.timed && was_right) {
            lost.push_back(name_of(key) + " has no kept sample now");
        }
    }
    return lost;
}

CommandResult compare_command(const CompareRequest &request) {
    const std::string &old_path = request.old_path, &new_path = request.new_path,
                      &relative_to = request.relative_to;
    const std::optional<double> &fail_above = request.fail_above;
    ComparedRun old_file, new_file;
    for (const auto &[path, file] : {std::pair{&old_path, &old_file}, std::pair{&new_path, &new_file}}) {
        try {
            *file = compared_run(*path, read_result_file(*path));
        } catch (const ResultFileError &error) {
            return fail(2, without_controls(*path) + ": " + error.what());
        }
    }
    const bool relative = !relative_to.empty();
    const bool in_cycles = !relative && old_file.ticks_per_cycle > 0 && new_file.ticks_per_cycle > 0;
    auto scale_of = [&](const ComparedRun &file) { return in_cycles ? file.ticks_per_cycle : 1.0; };
    // With --relative-to, each series becomes its ratio to NAME's on the same text.
    auto as_compared = [&](const ComparedRun &file, const std::pair<std::string, std::string> &key,
                           const Series &series) -> std::optional<Series> {
        if (!relative) return series;
        const auto reference = file.series.find({relative_to, key.second});
        if (reference == file.series.end() || reference->second.rounds.empty()) return std::nullopt;
        return ratio_series(series, reference->second);
    };
    if (relative && std::none_of(old_file.series.begin(), old_file.series.end(),
                                 [&](const auto &entry) { return entry.first.first == relative_to; }))
        return fail(2, "--relative-to " + without_controls(relative_to) + ": no such routine in " +
                           without_controls(old_path));

    auto states_of = [](const ComparedRun &file) {
        CellStates states;
        for (const auto &[key, series] : file.series)
            states[key] = {series.wrong, series.timed()};
        return states;
    };
    const std::vector<std::string> lost = lost_in_new(states_of(old_file), states_of(new_file));

    struct Pending {
        std::string routine, text;
        LaunchSamples old_samples, new_samples;
        std::string busy; // why the row cannot be judged whatever its figures; empty when it can
    };
    std::vector<Pending> pending;
    std::vector<Row> rows;
    std::vector<std::string> notes;
    std::size_t shared = 0;
    for (const auto &[key, old_series] : old_file.series) {
        if (relative && key.first == relative_to) continue;
        const auto found = new_file.series.find(key);
        const std::string name = name_of(key);
        shared += found != new_file.series.end();
        if (found == new_file.series.end()) {
            notes.push_back("only in " + without_controls(old_path) + ": " + name);
            continue;
        }
        if (found->second.wrong) {
            notes.push_back((old_series.wrong ? "WRONG in both files: " : "WRONG in the new file: ") + name);
            continue;
        }
        const std::optional<Series> old_compared = as_compared(old_file, key, old_series);
        const std::optional<Series> new_compared = as_compared(new_file, key, found->second);
        if (!old_series.timed() || !found->second.timed() || !old_compared || !new_compared) {
            notes.push_back("not timed in both files: " + name);
            continue;
        }
        // A busy host moves every routine alike; a ratio to another
        // routine of the same rounds cancels that, an absolute figure not.
        std::string busy;
        if (!relative && old_file.machine_busy) busy = without_controls(old_path) + " says MACHINE BUSY";
        if (!relative && new_file.machine_busy) busy = without_controls(new_path) + " says MACHINE BUSY";
        if (old_compared->busy || new_compared->busy) busy = "too few quiet rounds";
        if (old_compared->no_quiet_mode || new_compared->no_quiet_mode) busy = "bimodal without a quiet mode";
        if (other_estimators(old_file, new_file)) busy = "the files' estimators differ";
        pending.push_back({key.first, key.second, launch_samples(*old_compared, scale_of(old_file)),
                           launch_samples(*new_compared, scale_of(new_file)), busy});
    }
    // Every row's interval at the confidence that holds for all rows at once.
    for (const Pending &row : pending) {
        Row compared{row.routine, row.text,
                     compare_figures(row.old_samples, row.new_samples, pending.size(), !relative)};
        if (!row.busy.empty() && compared.comparison.verdict != "inconclusive") {
            compared.comparison.verdict = "inconclusive";
            compared.comparison.reason = row.busy;
        }
        rows.push_back(std::move(compared));
    }
    for (const auto &[key, series] : new_file.series)
        if (!old_file.series.contains(key) && !(relative && key.first == relative_to))
            notes.push_back("only in " + without_controls(new_path) + ": " + name_of(key));
    if (shared == 0)
        return fail(2, "no routine and text timed in both " + without_controls(old_path) + " and " +
                           without_controls(new_path));

    std::map<std::string, std::size_t> reasons;
    for (const Row &row : rows)
        if (row.comparison.verdict == "inconclusive") ++reasons[row.comparison.reason];
    std::string text = unlike_runs_warnings(old_file, new_file);
    if (!lost.empty()) {
        std::string list;
        for (const std::string &entry : lost)
            list += (list.empty() ? "" : "; ") + entry;
        text += "FAIL: right in the old file, not in the new: " + list + "\r\n";
    }
    if (!reasons.empty()) {
        const auto most = std::max_element(reasons.begin(), reasons.end(),
                                           [](const auto &a, const auto &b) { return a.second < b.second; });
        text += "inconclusive: " + most->first + " (" + std::to_string(most->second) + " of " +
                std::to_string(rows.size()) + " rows" +
                (reasons.size() > 1 ? "; other reasons in the last column" : "") + ")\r\n";
    }
    if (old_file.processor != new_file.processor)
        text += "warning: the files come from different processors (\"" +
                without_controls(old_file.processor) + "\" and \"" + without_controls(new_file.processor) +
                "\")\r\n";
    const std::string what =
        relative ? "per-round ratios to " + without_controls(relative_to)
                 : std::string("figures in ") + (in_cycles ? "cycles" : "ticks") + " per call";
    text +=
        what + " with " + formatted("%.0f%%", 100 * interval_confidence) +
        " intervals; launches: " + std::to_string(old_file.launches) + " old, " +
        std::to_string(new_file.launches) + " new; change: new against old, its interval " +
        formatted("%.0f%%", 100 * interval_confidence) + " for all " + std::to_string(rows.size()) +
        " rows together (" +
        formatted("%.4g%%", 100 * (rows.empty() ? interval_confidence : rows.front().comparison.confidence)) +
        " each); same within " + formatted("%g%%", noise_threshold_percent) +
        (relative ? "" : " (of one unit, in the unit, where the old figure is below one)") + "\r\n\r\n";
    std::vector<std::vector<std::string>> table = {
        {"routine", "text", "old", "", "new", "", "change", "interval", "verdict"}};
    std::size_t failing = 0, inconclusive = 0;
    const char *value_format = relative ? "%.4f" : "%.2f";
    for (const Row &named : rows) {
        const Comparison &row = named.comparison;
        auto reach = [&](const Figure &figure) {
            return figure.degrees_of_freedom > 0
                       ? "\u00b1" + formatted(value_format,
                                              std::max(figure.value - figure.low, figure.high - figure.value))
                       : std::string("\u00b1?");
        };
        const bool has_change = row.change.degrees_of_freedom > 0;
        // Below one unit the change is shown in the unit, not as a percentage of nearly nothing.
        auto change_text = [&row](double percent) {
            return row.in_units ? formatted("%+.2f", percent / 100) : formatted("%+.2f%%", percent);
        };
        table.push_back(
            {without_controls(named.routine), "\"" + without_controls(named.text) + "\"",
             formatted(value_format, row.old_figure.value), reach(row.old_figure),
             formatted(value_format, row.new_figure.value), reach(row.new_figure),
             has_change ? change_text(row.change.percent) : "-",
             has_change ? change_text(row.change.low) + " .. " + change_text(row.change.high) : "-",
             row.verdict + (row.reason.empty() ? "" : ": " + row.reason)});
        if (fail_above && row.verdict == "slower" && row.change.percent > *fail_above) ++failing;
        if (row.verdict == "inconclusive") ++inconclusive;
    }
    text += aligned(table, {true, true, false, true, false, true, false, false, true});
    for (const std::string &note : notes)
        text += note + "\r\n";
    // With a routine lost, the first line has said the gate fails.
    if (fail_above && (failing > 0 || lost.empty())) {
        const std::string limit = formatted("%g", *fail_above) + "%";
        text += failing == 0 ? "no routine is slower by more than " + limit
                             : std::to_string(failing) + " slower by more than " + limit;
        if (failing == 0 && inconclusive > 0) text += "; " + std::to_string(inconclusive) + " inconclusive";
        text += "\r\n";
    }
    if (!write_all_to_standard_output(text))
        return fail(1, "writing the comparison to standard output failed");
    if (!fail_above) return finished(0);
    if (failing > 0 || !lost.empty()) return finished(1);
    return finished(inconclusive > 0 ? inconclusive_exit_code : 0);
}
