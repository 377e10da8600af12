#include "hexlab/commands/compare_command.h"
#include "hexlab/analysis/inference.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/output/aligned_text.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/result_schema.h"
#include "hexlab/output/writers.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// A change counts only when the rank test is this sure of it, and when it
// is larger than the 0.5 % by which an unchanged routine's median moves from
// launch to launch on an idle machine: below that, two launches of the same
// build differ as much.
constexpr double compare_alpha = 0.01;
constexpr double least_change_percent = 0.5;

struct CompareError {
    std::string message;
};

struct ComparedRun {
    std::string path;
    std::string processor;
    double ticks_per_cycle = 0; // 0 without a usable calibration
    // (routine, text) -> the kept net ticks per call; empty when not timed.
    std::map<std::pair<std::string, std::string>, std::vector<double>> samples;
};

ComparedRun read_result_file(const std::string &path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw CompareError{"cannot read " + path};
    std::ostringstream contents;
    contents << stream.rdbuf();
    json document;
    try {
        document = json::parse(contents.str());
    } catch (const json::exception &) {
        throw CompareError{path + ": not JSON"};
    }
    StoredRun stored;
    try {
        stored = document.get<StoredRun>();
    } catch (const ResultFileError &error) {
        throw CompareError{
            error.unknown_version
                ? path + ": " + error.what()
                : path + ": not a result file of hexlab (no \"program\": \"hexlab\" with results)"};
    }
    ComparedRun file;
    file.path = path;
    file.processor = stored.processor;
    if (stored.calibration_usable.value_or(false)) file.ticks_per_cycle = stored.ticks_per_cycle;
    for (const StoredResult &result : stored.results) {
        std::vector<double> &samples = file.samples[{result.routine, result.text}];
        if (result.check == "wrong") continue;
        const std::vector<double> &net = result.net_ticks_per_call;
        for (std::size_t i = 0; i < net.size(); ++i)
            if (result.kept.size() != net.size() || result.kept[i]) samples.push_back(net[i]);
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
    row.relative = old_value > 0;
    const double scale = row.relative ? 100 / old_value : 1;
    row.change = (row.new_median.estimate - old_value) * scale;
    row.change_low = (row.new_median.low - row.old_median.high) * scale;
    row.change_high = (row.new_median.high - row.old_median.low) * scale;
    const bool beyond_intervals = row.change_low > 0 || row.change_high < 0;
    const bool large_enough = !row.relative || std::fabs(row.change) > least_change_percent;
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

CommandResult compare_command(const CompareRequest &request) {
    const std::string &old_path = request.old_path, &new_path = request.new_path;
    const std::optional<double> &fail_above = request.fail_above;
    ComparedRun old_file, new_file;
    try {
        old_file = read_result_file(old_path);
        new_file = read_result_file(new_path);
    } catch (const CompareError &error) {
        return fail(2, error.message);
    }
    const bool in_cycles = old_file.ticks_per_cycle > 0 && new_file.ticks_per_cycle > 0;
    auto scaled = [&](std::vector<double> samples, double ticks_per_cycle) {
        if (in_cycles)
            for (double &sample : samples)
                sample /= ticks_per_cycle;
        return samples;
    };

    std::vector<Row> rows;
    std::vector<std::string> notes;
    for (const auto &[key, old_samples] : old_file.samples) {
        const auto found = new_file.samples.find(key);
        const std::string name = key.first + " on \"" + key.second + "\"";
        if (found == new_file.samples.end()) {
            notes.push_back("only in " + old_path + ": " + name);
        } else if (old_samples.empty() || found->second.empty()) {
            notes.push_back("not timed in both files: " + name);
        } else {
            rows.push_back({key.first, key.second,
                            compare_samples(scaled(old_samples, old_file.ticks_per_cycle),
                                            scaled(found->second, new_file.ticks_per_cycle))});
        }
    }
    for (const auto &[key, samples] : new_file.samples)
        if (!old_file.samples.contains(key))
            notes.push_back("only in " + new_path + ": " + key.first + " on \"" + key.second + "\"");
    if (rows.empty()) return fail(2, "no routine and text timed in both " + old_path + " and " + new_path);

    std::string text;
    if (old_file.processor != new_file.processor)
        text += "warning: the files come from different processors (\"" + old_file.processor + "\" and \"" +
                new_file.processor + "\")\r\n";
    const std::string unit = in_cycles ? "cycles" : "ticks";
    text += "medians in " + unit +
            " per call with 95% intervals; change: new against old, with its interval; " +
            "p: two-sided Mann-Whitney U on the kept samples\r\n\r\n";
    std::vector<std::vector<std::string>> table = {
        {"routine", "text", "old", "", "new", "", "change", "interval", "p", "verdict"}};
    std::size_t failing = 0;
    for (const Row &named : rows) {
        const Comparison &row = named.comparison;
        const bool relative = row.relative;
        const char *format = relative ? "%+.2f%%" : "%+.2f";
        auto reach = [](const Interval &interval) {
            return formatted("\u00b1%.2f",
                             std::max(interval.estimate - interval.low, interval.high - interval.estimate));
        };
        table.push_back({named.routine, "\"" + named.text + "\"", formatted("%.2f", row.old_median.estimate),
                         reach(row.old_median), formatted("%.2f", row.new_median.estimate),
                         reach(row.new_median), formatted(format, row.change),
                         formatted(format, row.change_low) + " .. " + formatted(format, row.change_high),
                         p_text(row.p), row.verdict});
        if (fail_above && row.verdict == "slower" && (!relative || row.change > *fail_above)) ++failing;
    }
    text += aligned(table, {true, true, false, true, false, true, false, false, false, true});
    for (const std::string &note : notes)
        text += note + "\r\n";
    if (fail_above)
        text += failing == 0 ? "no routine is significantly slower by more than " +
                                   formatted("%g", *fail_above) + "%\r\n"
                             : std::to_string(failing) + " significantly slower by more than " +
                                   formatted("%g", *fail_above) + "%\r\n";
    if (!write_all_to_standard_output(text))
        return fail(1, "writing the comparison to standard output failed");
    return finished(failing > 0 ? 1 : 0);
}
