/*
 * Reads the JSON results of several runs and merges them into one table indexed by routine, text
 * and run. read_run turns one parsed document into a run or names the problem; merge_runs then
 * keeps the routines and texts that every run has and lists the others with the files that do have
 * them. The order of the runs passed to merge_runs fixes the run index shared by the table's
 * machines, files, launches, rough_cycles and the innermost level of its cells. merged_cell_text
 * and chart_text hold the choices about how a merged table is shown.
 */
#include "hexlab/output/merged_results.h"
#include "hexlab/output/report_format.h"

#include <algorithm>

namespace {

using nlohmann::json;

// Presence and type are checked at each level, so a missing unit, a null summary or a median that
// is not a number gives no value instead of a JSON exception.
std::optional<double> median_in(const json &result, const char *unit) {
    const auto summary = result.find(unit);
    if (summary == result.end() || !summary->is_object()) return std::nullopt;
    const auto median = summary->find("median");
    if (median == summary->end() || !median->is_number()) return std::nullopt;
    return median->get<double>();
}

// The first unit with a boolean mark decides, cycles before ticks: cycles marked false give false
// even if the ticks are marked true. A unit without a mark passes the question on, and no mark at
// all counts as stable.
bool unstable_in(const json &result) {
    for (const char *unit : {"cycles_per_call", "ticks_per_call"}) {
        const auto summary = result.find(unit);
        if (summary != result.end() && summary->is_object()) {
            const auto mark = summary->find("unstable");
            if (mark != summary->end() && mark->is_boolean()) return mark->get<bool>();
        }
    }
    return false;
}

// An absent key and a value of another type both give an empty string, so callers cannot tell them
// from a text that is empty.
std::string string_in(const json &object, const char *key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : "";
}

// Keeps the entries in the order first seen, which becomes the order of the merged rows. Each call
// searches the whole list.
void add_once(std::vector<std::string> &list, const std::string &entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

bool has(const std::vector<std::string> &list, const std::string &entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// "box.lan" gives "box". Without a dot, find returns npos and substr keeps the whole name.
std::string short_host(const std::string &host) { return host.substr(0, host.find('.')); }

// Adds only as much as is needed to tell runs apart. Two runs of brand X on hosts a and b become
// "X (a)" and "X (b)"; if both ran on a, they become "X (a, one.json)" and "X (a, two.json)". The
// labels come out in the order of the runs.
std::vector<std::string> column_labels(const std::vector<MachineRun> &runs) {
    auto brand_of = [](const MachineRun &run) {
        return run.brand.empty() ? std::string("(no brand text)") : run.brand;
    };
    std::vector<std::string> labels;
    for (const MachineRun &run : runs) {
        const std::string brand = brand_of(run);
        auto same_brand = [&](const MachineRun &other) { return brand_of(other) == brand; };
        // The count includes the run itself, so one means that the brand is unique.
        if (std::count_if(runs.begin(), runs.end(), same_brand) < 2) {
            labels.push_back(brand);
            continue;
        }
        const std::string host = short_host(run.host);
        // Hosts are compared only within a brand, since differing brands already keep the labels
        // apart.
        auto same_host = [&](const MachineRun &other) {
            return same_brand(other) && short_host(other.host) == host;
        };
        std::string tag = host;
        // An empty host tells nothing, so the file name alone takes its place.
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

// Sets `problem` only when it returns no run; on success the string is left as it was.
std::optional<MachineRun> read_run(const json &document, const std::string &file, std::string &problem) {
    if (!document.is_object() || string_in(document, "program") != "hexlab") {
        problem = "no \"program\": \"hexlab\"";
        return std::nullopt;
    }
    const auto header = document.find("header");
    const auto results = document.find("results");
    if (header == document.end() || !header->is_object() || results == document.end() ||
        !results->is_array()) {
        problem = "no \"header\" object and \"results\" list";
        return std::nullopt;
    }
    MachineRun run;
    run.file = file;
    run.brand = string_in(*header, "processor");
    run.host = string_in(*header, "host");
    const auto launches = header->find("launches");
    // A count that is missing or not an unsigned integer leaves the run's initial value in place.
    if (launches != header->end() && launches->is_object() && launches->contains("count") &&
        (*launches)["count"].is_number_unsigned())
        run.launches = (*launches)["count"].get<std::uint32_t>();
    const auto calibration = header->find("calibration");
    if (calibration != header->end() && calibration->is_object()) {
        const auto usable = calibration->find("usable");
        // Only an explicit false makes the cycles rough; a missing flag, or one of another type,
        // does not.
        run.rough_cycles = usable != calibration->end() && usable->is_boolean() && !usable->get<bool>();
    }
    for (std::size_t index = 0; index < results->size(); ++index) {
        const json &result = (*results)[index];
        // One malformed entry rejects the whole document, and the problem names its index counted
        // from zero.
        if (!result.is_object() || !result.contains("routine") || !result["routine"].is_string() ||
            !result.contains("text") || !result["text"].is_string()) {
            problem = "results[" + std::to_string(index) + "] lacks a routine or a text";
            return std::nullopt;
        }
        const std::string routine = result["routine"], text = result["text"];
        add_once(run.routines, routine);
        add_once(run.texts, text);
        // If a routine and text pair occurs twice, the later entry replaces the earlier one, while
        // the two lists still hold each name once.
        run.results[{routine, text}] = {string_in(result, "check"), median_in(result, "cycles_per_call"),
                                        median_in(result, "ticks_per_call"), unstable_in(result)};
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
    for (const std::string &routine : all_routines) {
        auto present = [&](const MachineRun &run) { return has(run.routines, routine); };
        // A routine found in a.json and b.json but not in c.json gets no row; it is listed as
        // "only in a.json, b.json". Texts are treated the same way below.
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
        // The reference stays valid through the inner loop, because that loop grows this element
        // and not table.cells itself.
        auto &rows = table.cells.emplace_back();
        for (const std::string &text : table.texts) {
            auto &row = rows.emplace_back();
            for (const MachineRun &run : runs) {
                const auto result = run.results.find({routine, text});
                // A run can have the routine and the text without having them together. An empty
                // entry is stored then, so that position in the row still equals the run's index.
                row.push_back(result == run.results.end() ? std::nullopt : std::optional(result->second));
            }
        }
    }
    return table;
}

// Cycles are preferred to ticks, and a result with neither shows the same dash as a missing one. A
// median of 41.74 cycles reads "41.74", or "~42" where the run's cycles are rough; ticks keep two
// decimals either way.
std::string merged_cell_text(const std::optional<RunResult> &result, bool rough_cycles) {
    if (!result) return "-";
    if (result->check == "wrong") return "wrong";
    std::string text;
    if (result->cycles)
        text = rough_cycles ? formatted("~%.0f", *result->cycles) : formatted("%.2f", *result->cycles);
    else if (result->ticks)
        text = formatted("%.2f", *result->ticks) + " ticks";
    else
        return "-";
    if (result->unstable) text += " unstable";
    if (result->check == "unchecked") text += " unchecked";
    return text;
}

// Falls back to the first shared text when the preferred one is not in the table. An empty string
// means that no text is shared, unless the shared text is itself empty.
std::string chart_text(const MergedTable &table) {
    if (has(table.texts, "ABCDEF01")) return "ABCDEF01";
    return table.texts.empty() ? "" : table.texts.front();
}
