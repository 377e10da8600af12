/*
 * Joins the results of several runs into one table of the routines and texts they all share, and
 * words the table's cells. read_run turns a JSON document into a StoredRun and passes it to
 * machine_run, which reduces it to a MachineRun; merge_runs then takes a list of those. The
 * table's per-run lists and the innermost level of its cells keep the order of the runs given, so
 * one index means the same run in all of them.
 */
#include "hexlab/results/merged_results.h"
#include "hexlab/results/result_schema.h"
#include "hexlab/text/number_text.h"

#include <algorithm>

namespace {

using nlohmann::json;

// Searches the list instead of using a set, so that entries stay in order of first appearance.
void add_once(std::vector<std::string> &list, const std::string &entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

bool has(const std::vector<std::string> &list, const std::string &entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// Without a dot, find gives npos and substr keeps the whole name: "box.lan" and "box" both give
// "box".
std::string short_host(const std::string &host) { return host.substr(0, host.find('.')); }

std::vector<std::string> column_labels(const std::vector<MachineRun> &runs) {
    auto brand_of = [](const MachineRun &run) {
        return run.brand.empty() ? std::string("(no brand text)") : run.brand;
    };
    std::vector<std::string> labels;
    for (const MachineRun &run : runs) {
        const std::string brand = brand_of(run);
        auto same_brand = [&](const MachineRun &other) { return brand_of(other) == brand; };
        // The count includes the run itself, so below 2 means that no other run has this brand.
        if (std::count_if(runs.begin(), runs.end(), same_brand) < 2) {
            labels.push_back(brand);
            continue;
        }
        const std::string host = short_host(run.host);
        auto same_host = [&](const MachineRun &other) {
            return same_brand(other) && short_host(other.host) == host;
        };
        std::string tag = host;
        // Two runs of brand X on a.lan and b.lan become "X (a)" and "X (b)"; both on a.lan, "X (a,
        // one.json)" and "X (a, two.json)". Without a host the file alone is the tag.
        if (host.empty() || std::count_if(runs.begin(), runs.end(), same_host) > 1)
            tag = host.empty() ? run.file : host + ", " + run.file;
        labels.push_back(brand + " (" + tag + ")");
    }
    return labels;
}

// "a.json, b.json": the files of the runs for which `present` holds.
template <typename Present> std::string files_where(const std::vector<MachineRun> &runs, Present present) {
    std::string files;
    for (const MachineRun &run : runs)
        if (present(run)) files += (files.empty() ? "" : ", ") + run.file;
    return files;
}

} // namespace

std::optional<MachineRun> read_run(const json &document, const std::string &file, std::string &problem) {
    StoredRun stored;
    // Only a ResultFileError becomes a `problem`; another exception passes to the caller. On
    // success `problem` is left as it was.
    try {
        stored = document.get<StoredRun>();
    } catch (const ResultFileError &error) {
        problem = error.what();
        return std::nullopt;
    }
    return machine_run(stored, file);
}

namespace {

// The figure the run printed (its estimate over the launches); older files
// have only the median of their samples.
std::optional<double> printed(const std::optional<StoredFigure> &figure, std::optional<double> median) {
    return figure ? std::optional<double>(figure->estimate) : median;
}

} // namespace

MachineRun machine_run(const StoredRun &stored, const std::string &file) {
    MachineRun run;
    run.file = file;
    run.brand = stored.processor;
    run.host = stored.host;
    run.launches = stored.launches;
    run.rough_cycles = stored.calibration_usable == false;
    for (const StoredResult &result : stored.results) {
        // A routine comes back with each of its texts, and a text with each routine, hence
        // add_once.
        add_once(run.routines, result.routine);
        add_once(run.texts, result.text);
        // A later result for the same routine and text replaces the earlier one.
        run.results[{result.routine, result.text}] = {
            result.check, printed(result.cycles, result.median_cycles),
            printed(result.ticks, result.median_ticks), result.unstable};
    }
    return run;
}

MergedTable merge_runs(const std::vector<MachineRun> &runs) {
    MergedTable table;
    table.machines = column_labels(runs);
    std::vector<std::string> all_routines, all_texts;
    for (const MachineRun &run : runs) {
        table.files.push_back(run.file);
        table.rough_cycles.push_back(run.rough_cycles);
        table.launches.push_back(run.launches);
        for (const std::string &routine : run.routines)
            add_once(all_routines, routine);
        for (const std::string &text : run.texts)
            add_once(all_texts, text);
    }
    // What every run has is in the first run too, whose names were added first, so the shared
    // routines keep its order.
    for (const std::string &routine : all_routines) {
        auto present = [&](const MachineRun &run) { return has(run.routines, routine); };
        if (std::all_of(runs.begin(), runs.end(), present))
            table.routines.push_back(routine);
        else
            table.left_out.push_back("routine " + routine + ": only in " + files_where(runs, present));
    }
    for (const std::string &text : all_texts) {
        auto present = [&](const MachineRun &run) { return has(run.texts, text); };
        if (std::all_of(runs.begin(), runs.end(), present))
            table.texts.push_back(text);
        else
            table.left_out.push_back("text \"" + text + "\": only in " + files_where(runs, present));
    }
    for (const std::string &routine : table.routines) {
        auto &rows = table.cells.emplace_back();
        for (const std::string &text : table.texts) {
            auto &row = rows.emplace_back();
            for (const MachineRun &run : runs) {
                // A run can have both the routine and the text yet not the two together, so the
                // lookup may still fail.
                const auto result = run.results.find({routine, text});
                row.push_back(result == run.results.end() ? std::nullopt : std::optional(result->second));
            }
        }
    }
    return table;
}

std::string merged_cell_text(const std::optional<RunResult> &result, bool rough_cycles) {
    if (!result) return "-";
    // Tested before the figures, so that a wrong result never shows a time.
    if (result->check == Check::wrong) return "wrong";
    std::string text;
    if (result->cycles)
        text = rough_cycles ? formatted("~%.0f", *result->cycles) : formatted("%.2f", *result->cycles);
    else if (result->ticks)
        text = formatted("%.2f", *result->ticks) + " ticks";
    else
        return "-";
    if (result->unstable) text += " unstable";
    if (result->check == Check::unchecked) text += " unchecked";
    return text;
}

std::string chart_text(const MergedTable &table) {
    if (has(table.texts, "ABCDEF01")) return "ABCDEF01";
    // front() on an empty vector is undefined, hence the test first.
    return table.texts.empty() ? "" : table.texts.front();
}
