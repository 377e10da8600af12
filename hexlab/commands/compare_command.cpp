#include "hexlab/commands/compare_command.h"
#include "hexlab/analysis/inference.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/output/aligned_text.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/result_schema.h"
#include "hexlab/output/safe_text.h"
#include "hexlab/output/writers.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A change counts only when the rank test is this sure of it, and when it
// is larger than the 0.5 % by which an unchanged routine's median moves from
// launch to launch on an idle machine: below that, two launches of the same
// build differ as much.
constexpr double compare_alpha = 0.01;
constexpr double least_change_percent = 0.5;

// What a file says of one routine on one text.
struct ComparedCell {
    bool wrong = false;
    std::vector<double> samples; // the kept net ticks per call; empty when not timed
};

struct ComparedRun {
    std::string path;
    std::string processor;
    double ticks_per_cycle = 0; // 0 without a usable calibration
    std::uint32_t launches = 1; // that its figures were taken over
    std::map<std::pair<std::string, std::string>, ComparedCell> cells;
};

ComparedRun compared_run(const std::string &path, const StoredRun &stored) {
    ComparedRun file;
    file.path = path;
    file.processor = stored.processor;
    file.launches = stored.launches;
    if (stored.calibration_usable.value_or(false)) file.ticks_per_cycle = stored.ticks_per_cycle;
    for (const StoredResult &result : stored.results) {
        ComparedCell &cell = file.cells[{result.routine, result.text}];
        cell.wrong = result.check == "wrong";
        if (cell.wrong) continue;
        const std::vector<double> &net = result.net_ticks_per_call;
        for (std::size_t i = 0; i < net.size(); ++i)
            if (result.kept.size() != net.size() || result.kept[i]) cell.samples.push_back(net[i]);
    }
    return file;
}

struct Row {
    std::string routine, text;
    Comparison comparison;
};

} // namespace

Comparison compare_samples(const std::vector<double> &old_samples, const std::vector<double> &new_samples) {
    Comparison row;
    row.old_median = quantile_interval(old_samples, 0.5);
    row.new_median = quantile_interval(new_samples, 0.5);
    row.p = mann_whitney_p(old_samples, new_samples);
    const double old_value = row.old_median.estimate;
    row.relative = old_value >= 1;
    const double difference = row.new_median.estimate - old_value;
    row.change_percent = difference * 100 / std::max(old_value, 1.0);
    const double scale = row.relative ? 100 / old_value : 1;
    row.change = difference * scale;
    row.change_low = (row.new_median.low - row.old_median.high) * scale;
    row.change_high = (row.new_median.high - row.old_median.low) * scale;
    if (!row.old_median.exact || !row.new_median.exact) {
        row.verdict = "too few samples";
        return row;
    }
    const bool beyond_intervals = row.change_low > 0 || row.change_high < 0;
    const bool large_enough = std::fabs(row.change_percent) > least_change_percent;
    row.verdict = row.p < compare_alpha && beyond_intervals && large_enough
                      ? (row.change > 0 ? "slower" : "faster")
                      : "same";
    return row;
}

namespace {

std::string p_text(double p) { return p < 0.0001 ? "<0.0001" : formatted("%.4f", p); }

} // namespace

CLI::App *add_compare_command(CLI::App &hexlab, CompareRequest &request) {
    CLI::App *app = hexlab.add_subcommand(
        "compare",
        "hexlab compare: the medians of two hexlab JSON files, routine by routine and text by text");
    app->add_option("OLD", request.old_path, "JSON file of the earlier run")->required();
    app->add_option("NEW", request.new_path, "JSON file of the later run")->required();
    // Read as a plain decimal number: a "nan" that CLI11 would take passes
    // every range check and would make the gate pass whatever changed.
    app->add_option_function<std::string>(
           "--fail-above",
           [&request](const std::string &text) {
               request.fail_above = parse_decimal_fraction(text);
               if (!request.fail_above)
                   throw CLI::ValidationError("--fail-above", "not a decimal number: \"" + text + "\"");
           },
           "exit 1 when a routine is significantly slower by more than PERCENT")
        ->type_name("PERCENT");
    return app;
}

std::vector<std::string> lost_in_new(const CellStates &old_cells, const CellStates &new_cells) {
    auto name_of = [](const std::pair<std::string, std::string> &key) {
        return without_controls(key.first) + " on \"" + without_controls(key.second) + "\"";
    };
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
    const std::string &old_path = request.old_path, &new_path = request.new_path;
    const std::optional<double> &fail_above = request.fail_above;
    ComparedRun old_file, new_file;
    for (const auto &[path, file] : {std::pair{&old_path, &old_file}, std::pair{&new_path, &new_file}}) {
        try {
            *file = compared_run(*path, read_result_file(*path));
        } catch (const ResultFileError &error) {
            return fail(2, *path + ": " + error.what());
        }
    }
    const bool in_cycles = old_file.ticks_per_cycle > 0 && new_file.ticks_per_cycle > 0;
    auto scaled = [&](std::vector<double> samples, double ticks_per_cycle) {
        if (in_cycles)
            for (double &sample : samples)
                sample /= ticks_per_cycle;
        return samples;
    };
    auto name_of = [](const std::pair<std::string, std::string> &key) {
        return without_controls(key.first) + " on \"" + without_controls(key.second) + "\"";
    };

    auto states_of = [](const ComparedRun &file) {
        CellStates states;
        for (const auto &[key, cell] : file.cells)
            states[key] = {cell.wrong, !cell.samples.empty()};
        return states;
    };
    const std::vector<std::string> lost = lost_in_new(states_of(old_file), states_of(new_file));
    std::vector<Row> rows;
    std::vector<std::string> notes;
    std::size_t shared = 0;
    for (const auto &[key, old_cell] : old_file.cells) {
        const auto found = new_file.cells.find(key);
        shared += found != new_file.cells.end();
        if (found == new_file.cells.end()) {
            notes.push_back("only in " + without_controls(old_path) + ": " + name_of(key));
        } else if (found->second.wrong) {
            notes.push_back((old_cell.wrong ? "WRONG in both files: " : "WRONG in the new file: ") +
                            name_of(key));
        } else if (found->second.samples.empty()) {
            notes.push_back("not timed in both files: " + name_of(key));
        } else if (old_cell.samples.empty()) {
            notes.push_back("not timed in both files: " + name_of(key));
        } else {
            rows.push_back({key.first, key.second,
                            compare_samples(scaled(old_cell.samples, old_file.ticks_per_cycle),
                                            scaled(found->second.samples, new_file.ticks_per_cycle))});
        }
    }
    for (const auto &[key, cell] : new_file.cells)
        if (!old_file.cells.contains(key))
            notes.push_back("only in " + without_controls(new_path) + ": " + name_of(key));
    if (shared == 0) return fail(2, "no routine and text timed in both " + old_path + " and " + new_path);

    std::string text;
    if (!lost.empty()) {
        std::string list;
        for (const std::string &entry : lost)
            list += (list.empty() ? "" : "; ") + entry;
        text += "FAIL: right in the old file, not in the new: " + list + "\r\n";
    }
    if (old_file.processor != new_file.processor)
        text += "warning: the files come from different processors (\"" +
                without_controls(old_file.processor) + "\" and \"" + without_controls(new_file.processor) +
                "\")\r\n";
    const std::string unit = in_cycles ? "cycles" : "ticks";
    text += "launches: " + std::to_string(old_file.launches) + " in " + without_controls(old_path) + ", " +
            std::to_string(new_file.launches) + " in " + without_controls(new_path) + "\r\n";
    text += "medians in " + unit + " per call with " + formatted("%.0f%%", 100 * interval_confidence) +
            " intervals; change: new against old, with its interval, in percent, or in " + unit +
            " where the old median is below one; " +
            "p: two-sided Mann-Whitney U on the kept samples\r\n\r\n";
    std::vector<std::vector<std::string>> table = {
        {"routine", "text", "old", "", "new", "", "change", "interval", "p", "verdict"}};
    std::size_t failing = 0, too_few = 0;
    for (const Row &named : rows) {
        const Comparison &row = named.comparison;
        const char *format = row.relative ? "%+.2f%%" : "%+.2f";
        const bool judged = row.verdict != "too few samples";
        auto reach = [judged](const Interval &interval) {
            return judged ? formatted("\u00b1%.2f", interval.reach()) : std::string();
        };
        table.push_back(
            {without_controls(named.routine), "\"" + without_controls(named.text) + "\"",
             formatted("%.2f", row.old_median.estimate), reach(row.old_median),
             formatted("%.2f", row.new_median.estimate), reach(row.new_median), formatted(format, row.change),
             judged ? formatted(format, row.change_low) + " .. " + formatted(format, row.change_high) : "-",
             p_text(row.p), row.verdict});
        if (fail_above && row.verdict == "slower" && row.change_percent > *fail_above) ++failing;
        too_few += !judged;
    }
    text += aligned(table, {true, true, false, true, false, true, false, false, false, true});
    for (const std::string &note : notes)
        text += note + "\r\n";
    const std::string threshold = fail_above ? formatted("%g", *fail_above) + "%" : "";
    if (fail_above && failing > 0)
        text += std::to_string(failing) + " significantly slower by more than " + threshold + "\r\n";
    else if (fail_above && lost.empty() && too_few > 0)
        text += "inconclusive: too few samples to judge " + std::to_string(too_few) +
                (too_few == 1 ? " routine" : " routines") + "; measure again with more\r\n";
    else if (fail_above && lost.empty())
        text += "no routine is significantly slower by more than " + threshold + "\r\n";
    if (!write_all_to_standard_output(text))
        return fail(1, "writing the comparison to standard output failed");
    if (!fail_above) return finished();
    if (failing > 0 || !lost.empty()) return finished(1);
    return finished(too_few > 0 ? inconclusive_exit_code : 0);
}
