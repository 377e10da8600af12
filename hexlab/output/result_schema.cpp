/*
 * Reads a stored JSON result document into a StoredRun. from_json first checks the program's name,
 * the outer shape and the schema version, then resets the run and fills it from the header and,
 * through result_in, from the entries of the results list. Optional single values that are absent
 * or of the wrong type are passed over, while a list that is there but malformed raises
 * ResultFileError. An error in an entry comes after the reset, so the run may then be partly
 * filled and should not be used.
 */
#include "hexlab/output/result_schema.h"

namespace {

using nlohmann::json;

// Missing, not a string and really empty all come back as "", so a caller cannot tell them apart.
std::string string_in(const json &object, const char *key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : "";
}

// The unit's object and its median are both optional: {"cycles_per_call": {"median": 4.4}} gives
// 4.4 for that unit, and a null median gives nothing.
std::optional<double> median_in(const json &result, const char *unit) {
    const auto summary = result.find(unit);
    if (summary == result.end() || !summary->is_object()) return std::nullopt;
    const auto median = summary->find("median");
    if (median == summary->end() || !median->is_number()) return std::nullopt;
    return median->get<double>();
}

// Only a JSON true counts; a missing key, a number or a string reads as false.
bool flag_in(const json &object, const char *key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_boolean() && value->get<bool>();
}

// The first unit with a boolean mark decides, even when that mark is false, so ticks are consulted
// only where the cycles carry none.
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

// The list under `key`, each entry of the kind `is_kind` tells; empty when
// the key is not there.
template <typename Value, typename IsKind>
std::vector<Value> list_in(const json &result, const char *key, IsKind is_kind, const std::string &problem) {
    std::vector<Value> values;
    const auto list = result.find(key);
    if (list == result.end()) return values;
    // One bad entry refuses the whole list. Skipping it would shift the later entries to other
    // positions without notice.
    if (!list->is_array()) throw ResultFileError(problem, false);
    for (const json &entry : *list) {
        if (!is_kind(entry)) throw ResultFileError(problem, false);
        values.push_back(entry.get<Value>());
    }
    return values;
}

void check_version(const json &document) {
    // A document without the key counts as version 1. value() throws on anything but an object, so
    // from_json has to test that before it calls this.
    const json version = document.value("schema_version", json(1));
    // The type is tested first because get would throw the library's own error on a string. A
    // version written as 2.0 is a float and is refused too. The true passed with this error sets
    // it apart from the others raised in this file, which pass false.
    if (!version.is_number_integer() || version.get<std::int64_t>() < 1 ||
        version.get<std::int64_t>() > json_schema_version)
        throw ResultFileError("schema version " + version.dump() + " is not one this hexlab reads (1 to " +
                                  std::to_string(json_schema_version) + ")",
                              true);
}

StoredResult result_in(const json &result, std::size_t index) {
    const std::string at = "results[" + std::to_string(index) + "]";
    // Each key is tested with contains before it is read, since operator[] on a const json must
    // not be given a missing key. Only these two fields are required of an entry.
    if (!result.is_object() || !result.contains("routine") || !result["routine"].is_string() ||
        !result.contains("text") || !result["text"].is_string())
        throw ResultFileError(at + " lacks a routine or a text", false);
    StoredResult stored;
    stored.routine = result["routine"];
    stored.text = result["text"];
    stored.check = string_in(result, "check");
    // The problem text carries the entry's place, as in "results[3]: net_ticks_per_call is not a
    // list of numbers".
    stored.net_ticks_per_call = list_in<double>(
        result, "net_ticks_per_call", [](const json &entry) { return entry.is_number(); },
        at + ": net_ticks_per_call is not a list of numbers");
    stored.kept = list_in<bool>(
        result, "kept", [](const json &entry) { return entry.is_boolean(); },
        at + ": kept is not a list of true and false");
    stored.median_cycles = median_in(result, "cycles_per_call");
    stored.median_ticks = median_in(result, "ticks_per_call");
    stored.unstable = unstable_in(result);
    stored.launch = list_in<std::size_t>(
        result, "launch", [](const json &entry) { return entry.is_number_unsigned(); },
        at + ": launch is not a list of launch numbers");
    stored.few_quiet_rounds = flag_in(result, "few_quiet_rounds");
    // Without a modes object the field keeps its default. Within one, a missing "quiet_mode_found"
    // reads as false, so a bimodal entry then counts as having no quiet mode.
    const auto modes = result.find("modes");
    if (modes != result.end() && modes->is_object())
        stored.no_quiet_mode = flag_in(*modes, "bimodal") && !flag_in(*modes, "quiet_mode_found");
    return stored;
}

} // namespace

void from_json(const json &document, StoredRun &run) {
    if (!document.is_object() || string_in(document, "program") != "hexlab")
        throw ResultFileError("no \"program\": \"hexlab\"", false);
    const auto header = document.find("header");
    const auto results = document.find("results");
    if (header == document.end() || !header->is_object() || results == document.end() || !results->is_array())
        throw ResultFileError("no \"header\" object and \"results\" list", false);
    check_version(document);
    // Clears what the caller's run held before; the results are appended below and would otherwise
    // follow the old ones.
    run = StoredRun{};
    run.processor = string_in(*header, "processor");
    run.host = string_in(*header, "host");
    const auto calibration = header->find("calibration");
    if (calibration != header->end() && calibration->is_object()) {
        const auto usable = calibration->find("usable");
        if (usable != calibration->end() && usable->is_boolean())
            run.calibration_usable = usable->get<bool>();
        const auto ratio = calibration->find("ticks_per_cycle");
        if (ratio != calibration->end() && ratio->is_number()) run.ticks_per_cycle = ratio->get<double>();
    }
    const auto busy = header->find("busy");
    if (busy != header->end() && busy->is_object()) run.machine_busy = flag_in(*busy, "machine_busy");
    // A count, or an object with the count and the launches' facts.
    const json launches = header->value("launches", json());
    // Both forms end in the same number: 16 and {"count": 16} each give 16 launches.
    const json count = launches.is_object() ? launches.value("count", json()) : launches;
    // A zero, a negative number or a missing count leaves the default in place.
    if (count.is_number_unsigned() && count.get<std::uint32_t>() > 0)
        run.launches = count.get<std::uint32_t>();
    for (std::size_t index = 0; index < results->size(); ++index)
        run.results.push_back(result_in((*results)[index], index));
}
