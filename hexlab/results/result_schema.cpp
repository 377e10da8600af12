/*
 * Turns the JSON of a result file into a StoredRun and answers a few questions about its launches.
 * read_result_file gathers the bytes under a size limit and parses them, and the JSON library then
 * calls from_json, which fills the run section by section. The order of sections matters: the
 * calibration is read before the results, whose check for missing cycles depends on it, and the
 * launches after them, since the samples' launch numbers are checked against the header's count.
 * Optional parts that are absent mostly leave a default, while a value that breaks a rule of the
 * format mostly throws ResultFileError.
 */
#include "hexlab/results/result_schema.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/measure/placements.h"
#include "hexlab/text/safe_text.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <utility>

namespace {

using nlohmann::json;

// An absent key and a value of another kind both give the empty string, so a caller cannot tell
// either from an empty string in the file.
std::string string_in(const json &object, const char *key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_string() ? value->get<std::string>() : "";
}

// A value as an error line shows it: a list or an object by its kind alone,
// since a file's nesting may be deeper than the stack would take to print.
std::string shown(const json &value) {
    // Counts bytes of the dumped text, quotes of a string included; a longer one keeps its first
    // 40 and gains the dots.
    constexpr std::size_t longest = 40;
    if (value.is_structured()) return std::string("an ") + value.type_name();
    const std::string text = without_controls(value.dump());
    return text.size() <= longest ? text : text.substr(0, longest) + "...";
}

// The value under key, read in place (null when none): copying a file's
// value would recurse as deep as its nesting goes.
const json &member_or_null(const json &object, const char *key) {
    // Static, so that the reference handed back outlives the call. A reference to a found value
    // lives only as long as the document it points into.
    static const json none;
    if (!object.is_object()) return none;
    const auto found = object.find(key);
    return found != object.end() ? *found : none;
}

// The bound is on the magnitude, so negative numbers pass: -3 is a figure, 2e9 is not. Integers
// are taken as well as fractions.
bool is_figure(const json &value) {
    return value.is_number() && std::isfinite(value.get<double>()) &&
           std::fabs(value.get<double>()) <= largest_figure;
}

// Has three outcomes: none where the unit, its median or a number there is missing (a null median
// included), an error where the number is out of bounds, else the median.
std::optional<double> median_in(const json &result, const char *unit, const std::string &at) {
    const auto summary = result.find(unit);
    if (summary == result.end() || !summary->is_object()) return std::nullopt;
    const auto median = summary->find(result_key::median);
    if (median == summary->end() || !median->is_number()) return std::nullopt;
    if (!is_figure(*median))
        throw ResultFileError(at + ": a median of " + shown(*median) + ", not a cost a call can have", false);
    return median->get<double>();
}

// True only for a JSON true; a 1 or the text "true" reads as false, just as an absent key does.
bool flag_in(const json &object, const char *key) {
    const auto value = object.find(key);
    return value != object.end() && value->is_boolean() && value->get<bool>();
}

// A count under `key`; none when it is not there or is no count.
std::optional<std::size_t> count_in(const json &object, const char *key) {
    const auto value = object.find(key);
    // The parser marks an integer written without a minus sign as unsigned, so -1 and 3.0 both
    // give none.
    if (value == object.end() || !value->is_number_unsigned()) return std::nullopt;
    return value->get<std::size_t>();
}

// The first unit with a boolean mark decides, cycles before ticks: a false under cycles ends the
// search even if ticks say true.
bool unstable_in(const json &result) {
    for (const char *unit : {result_key::cycles_per_call, result_key::ticks_per_call}) {
        const auto summary = result.find(unit);
        if (summary != result.end() && summary->is_object()) {
            const auto mark = summary->find(result_key::unstable);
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
    // Only an absent key means an empty list; a null under the key is refused like any other value
    // that is no array.
    if (!list->is_array()) throw ResultFileError(problem, false);
    for (const json &entry : *list) {
        // Tested before the conversion, so that a wrong entry ends in a ResultFileError with the
        // caller's text and not in the JSON library's own exception.
        if (!is_kind(entry)) throw ResultFileError(problem, false);
        values.push_back(entry.get<Value>());
    }
    return values;
}

// The figure under unit ("cycles_per_call" or "ticks_per_call"), when its
// estimate is there; an interval only where all its parts are.
std::optional<StoredFigure> figure_in(const json &result, const char *unit, const std::string &at) {
    const auto summary = result.find(unit);
    if (summary == result.end() || !summary->is_object()) return std::nullopt;
    const auto estimate = summary->find(result_key::estimate);
    if (estimate == summary->end() || !estimate->is_number()) return std::nullopt;
    StoredFigure figure;
    // Reads one part of the summary into `to` and tells whether it was there. Absent and null
    // count as not given, but a text or a number out of bounds throws.
    auto number = [&](const char *key, double &to) {
        const auto value = summary->find(key);
        if (value == summary->end() || value->is_null()) return false;
        if (!is_figure(*value))
            throw ResultFileError(at + ": " + unit + "." + key + " of " + shown(*value) +
                                      ", not a cost a call can have",
                                  false);
        to = value->get<double>();
        return true;
    };
    // The result can be ignored, since the estimate was found to be a number above; the call still
    // throws when it is out of bounds.
    number(result_key::estimate, figure.estimate);
    // Stops at the first part not given, so the parts after it are neither read nor checked.
    const bool interval = number(result_key::ci_low, figure.low) &&
                          number(result_key::ci_high, figure.high) &&
                          number(result_key::standard_error, figure.standard_error) &&
                          number(result_key::degrees_of_freedom, figure.degrees_of_freedom);
    // The two zeros are the mark of no interval. The bounds are not cleared: with ci_low 10 and no
    // ci_high, low stays 10, so look at the standard error and degrees of freedom before using low
    // and high.
    if (!interval || figure.standard_error < 0 || figure.degrees_of_freedom < 0)
        figure.standard_error = figure.degrees_of_freedom = 0;
    return figure;
}

// An entry's position is its launch number, which counts_launch relies on when it indexes the
// list.
std::vector<double> launch_figures_in(const json &result, const std::string &at) {
    std::vector<double> figures;
    const auto launches = result.find(result_key::launches);
    if (launches == result.end() || !launches->is_object()) return figures;
    const auto cycles = launches->find("cycles_per_call");
    if (cycles == launches->end() || !cycles->is_array()) return figures;
    for (const json &entry : *cycles) {
        if (entry.is_null()) {
            // Holds the place of a launch without a figure: [12.5, null, 13] becomes 12.5, NaN,
            // 13, and launch 2 keeps its own figure.
            figures.push_back(std::numeric_limits<double>::quiet_NaN());
            continue;
        }
        if (!is_figure(entry))
            throw ResultFileError(at + ": launches.cycles_per_call holds " + shown(entry) +
                                      ", not a cost a call can have",
                                  false);
        figures.push_back(entry.get<double>());
    }
    return figures;
}

std::optional<StoredCode> code_in(const json &result, const std::string &at) {
    const auto code = result.find(result_key::code);
    if (code == result.end() || !code->is_object()) return std::nullopt;
    const auto offset = code->find(result_key::page_offset);
    if (offset == code->end() || !offset->is_number_unsigned()) return std::nullopt;
    // Compared at 64 bits, before the narrowing below: 4294967312 would otherwise shrink to 16 and
    // pass for a valid offset.
    if (offset->get<std::uint64_t>() >= placement_page)
        throw ResultFileError(at + ": code.page_offset of " + shown(*offset) +
                                  ", not an offset in a page of " + std::to_string(placement_page) + " bytes",
                              false);
    // The offset alone is enough for a StoredCode; a missing hash is left empty.
    return StoredCode{string_in(*code, result_key::hash), offset->get<std::uint32_t>()};
}

// Takes both figures from one unit, the first of cycles and ticks with a usable median, so that a
// median in cycles is never paired with the spread of ticks. A value out of bounds is passed over
// here, where median_in would throw.
void read_placements(const json &result, StoredResult &stored) {
    const auto over = result.find(result_key::over_placements);
    if (over == result.end() || !over->is_object()) return;
    for (const char *unit : {"cycles_per_call", "ticks_per_call"}) {
        const auto figures = over->find(unit);
        if (figures == over->end() || !figures->is_object()) continue;
        const auto median = figures->find("median");
        const auto spread = figures->find(result_key::spread_percent);
        if (median == figures->end() || !is_figure(*median)) continue;
        stored.over_placements = median->get<double>();
        if (spread != figures->end() && is_figure(*spread))
            stored.placement_spread_percent = spread->get<double>();
        return;
    }
}

void check_version(const json &document) {
    if (!document.contains(result_key::schema_version)) return; // version 1 had no key
    const json &version = document.at(result_key::schema_version);
    // A number too large for a signed 64-bit integer turns negative in the conversion and so fails
    // the lower bound: 18446744073709551615 reads as -1. A fraction or a text is refused before
    // any conversion.
    if (!version.is_number_integer() || version.get<std::int64_t>() < 1 ||
        version.get<std::int64_t>() > json_schema_version)
        throw ResultFileError("schema version " + shown(version) + " is not one this hexlab reads (1 to " +
                                  std::to_string(json_schema_version) + ")",
                              true);
}

// Builds one result from its entry; `index` serves only the error texts. `calibrated` here means
// that the header gave a ticks-per-cycle ratio, whether or not it called the calibration usable,
// which is less than the function of that name asks.
StoredResult result_in(const json &result, std::size_t index, bool calibrated) {
    const std::string at = "results[" + std::to_string(index) + "]";
    // Each key is tested with contains before it is indexed, because operator[] on a const JSON
    // object requires the key to exist. Keep the tests in this order.
    if (!result.is_object() || !result.contains(result_key::routine) ||
        !result[result_key::routine].is_string() || !result.contains(result_key::text) ||
        !result[result_key::text].is_string())
        throw ResultFileError(at + " lacks a routine or a text", false);
    StoredResult stored;
    stored.routine = result[result_key::routine];
    stored.text = result[result_key::text];
    stored.check = check_named(string_in(result, result_key::check));
    stored.net_ticks_per_call =
        list_in<double>(result, result_key::net_ticks_per_call, is_figure,
                        at + ": net_ticks_per_call is not a list of costs a call can have");
    stored.kept = list_in<bool>(
        result, result_key::kept, [](const json &entry) { return entry.is_boolean(); },
        at + ": kept is not a list of true and false");
    stored.median_cycles = median_in(result, result_key::cycles_per_call, at);
    stored.median_ticks = median_in(result, result_key::ticks_per_call, at);
    // Only a result with a median in ticks must have one in cycles; a result with neither passes.
    if (calibrated && stored.median_ticks && !stored.median_cycles)
        throw ResultFileError(at + ": no cycles_per_call, although the run was calibrated", false);
    stored.unstable = unstable_in(result);
    stored.launch = list_in<std::size_t>(
        result, result_key::launch,
        [](const json &entry) {
            // Read whole first: a 32-bit size_t would wrap a larger one into range.
            return entry.is_number_unsigned() &&
                   entry.get<std::uint64_t>() <= std::numeric_limits<std::size_t>::max();
        },
        at + ": launch is not a list of launch numbers");
    stored.few_quiet_rounds = flag_in(result, result_key::few_quiet_rounds);
    // Samples marked bimodal count as having no quiet mode unless quiet_mode_found is true, so a
    // missing quiet_mode_found has the same effect as a false one. Without a modes object both
    // fields keep their defaults.
    const auto modes = result.find(result_key::modes);
    if (modes != result.end() && modes->is_object()) {
        stored.no_quiet_mode =
            flag_in(*modes, result_key::bimodal) && !flag_in(*modes, result_key::quiet_mode_found);
        stored.launches_without_quiet_mode = count_in(*modes, result_key::launches_without_quiet_mode);
    }
    stored.cycles = figure_in(result, "cycles_per_call", at);
    stored.ticks = figure_in(result, "ticks_per_call", at);
    stored.launch_cycles = launch_figures_in(result, at);
    stored.code = code_in(result, at);
    stored.code_drawn = string_in(result, result_key::code_at) == "drawn";
    read_placements(result, stored);
    return stored;
}

// A count, or an object with the count and the launches' facts; 1 when
// the header gives none. A run has at most most_launches.
std::uint32_t launch_count_in(const json &header) {
    // Accepts both shapes, 3 as well as an object with the count inside. An object without the
    // count gives null, as a missing key does, and so counts as 1.
    const json &launches = member_or_null(header, result_key::launches);
    const json &count = launches.is_object() ? member_or_null(launches, result_key::launch_count) : launches;
    if (count.is_null()) return 1;
    // The range is tested at 64 bits, ahead of the narrowing in the return. A count of 0 is
    // refused, and so is 3.0, which is no unsigned integer.
    if (!count.is_number_unsigned() || count.get<std::uint64_t>() < 1 ||
        count.get<std::uint64_t>() > most_launches)
        throw ResultFileError("a launch count of " + shown(count) + ", where a run has 1 to " +
                                  std::to_string(most_launches),
                              false);
    return count.get<std::uint32_t>();
}

// The usable mark and the ratio are read independently: the mark is kept even when no ratio
// follows, and calibrated() later asks for both.
void read_calibration(const json &header, StoredRun &run) {
    const auto calibration = header.find(result_key::calibration);
    if (calibration == header.end() || !calibration->is_object()) return;
    const auto usable = calibration->find(result_key::usable);
    if (usable != calibration->end() && usable->is_boolean()) run.calibration_usable = usable->get<bool>();
    const auto ratio = calibration->find(result_key::ticks_per_cycle);
    if (ratio == calibration->end() || !ratio->is_number()) return;
    // Whatever passes is at least 0.05, which lets ticks_per_cycle > 0 stand for "a ratio was
    // given" elsewhere. A ratio of 1.2 is taken; 0 and 25 are refused.
    if (!is_figure(*ratio) || !(ratio->get<double>() >= least_ticks_per_cycle) ||
        !(ratio->get<double>() <= most_ticks_per_cycle))
        throw ResultFileError("a calibration of " + shown(*ratio) + " ticks per cycle", false);
    run.ticks_per_cycle = ratio->get<double>();
}

void read_results(const json &results, StoredRun &run) {
    std::set<std::pair<std::string, std::string>> seen;
    for (std::size_t index = 0; index < results.size(); ++index) {
        // Relies on read_calibration having run: with ticks_per_cycle still 0, a result that lost
        // its cycles would be accepted.
        StoredResult result = result_in(results[index], index, run.ticks_per_cycle > 0);
        // The set holds copies of both strings, so the move further down cannot disturb it. The
        // same routine on another text is no duplicate.
        if (!seen.insert({result.routine, result.text}).second)
            throw ResultFileError("results[" + std::to_string(index) + "]: a duplicate entry for " +
                                      without_controls(result.routine) + " on \"" +
                                      without_controls(result.text) + "\"",
                                  false);
        run.results.push_back(std::move(result));
    }
}

// The launch count, every sample's launch within it, and what the header
// says of each launch.
void read_launches(const json &header, StoredRun &run) {
    // Must follow read_results, or the loop below would find no samples to check. Launches are
    // numbered from 0, so a file of 3 takes 0 to 2, and one without a count takes only 0.
    run.launches = launch_count_in(header);
    for (std::size_t index = 0; index < run.results.size(); ++index)
        for (const std::size_t launch : run.results[index].launch)
            if (launch >= run.launches)
                throw ResultFileError("results[" + std::to_string(index) + "]: a sample of launch " +
                                          std::to_string(launch) + ", in a file of " +
                                          std::to_string(run.launches) + " launches (numbered from 0)",
                                      false);
    // Where the header's launches is a plain number, the inner call gives that number and the
    // outer one null, so the per-launch facts are simply left empty.
    const json &per_launch =
        member_or_null(member_or_null(header, result_key::launches), result_key::per_launch);
    if (!per_launch.is_array()) return;
    for (const json &launch : per_launch) {
        // Each entry adds one value to all three vectors, even when it is no object (false, false
        // and NaN), so that an index means the same launch in each.
        run.launch_left_out.push_back(launch.is_object() && flag_in(launch, result_key::left_out));
        run.launch_slowed.push_back(launch.is_object() && flag_in(launch, result_key::slowed_by_host));
        const json &level = member_or_null(launch, result_key::level);
        // A level that is missing, null or out of bounds becomes NaN and does not refuse the file.
        run.launch_levels.push_back(is_figure(level) ? level.get<double>() : NAN);
    }
}

// How the samples were taken: the estimator, where the code sat, the calls per sample.
void read_sampling(const json &header, StoredRun &run) {
    run.estimator = string_in(header, result_key::estimator);
    run.code_drawn = string_in(header, result_key::code_at) == "drawn";
    // An absent key leaves not_said and a null means pilot. Only an integer from 1 to UINT32_MAX
    // means fixed; 0 or a text also leaves not_said, with no count stored.
    const auto calls = header.find(result_key::calls_per_sample);
    if (calls != header.end() && calls->is_null()) run.calls_choice = CallsChoice::pilot;
    if (calls != header.end() && calls->is_number_unsigned() && calls->get<std::uint64_t>() > 0 &&
        calls->get<std::uint64_t>() <= UINT32_MAX) {
        run.calls_choice = CallsChoice::fixed;
        run.calls_per_sample = calls->get<std::uint32_t>();
    }
}

} // namespace

// Reached through document.get<StoredRun>(), by the JSON library's lookup of this name and
// signature; renaming it or changing its parameters breaks that call.
void from_json(const json &document, StoredRun &run) {
    if (!document.is_object() || string_in(document, result_key::program) != "hexlab")
        throw ResultFileError("no \"program\": \"hexlab\"", false);
    const auto header = document.find(result_key::header);
    const auto results = document.find(result_key::results);
    if (header == document.end() || !header->is_object() || results == document.end() || !results->is_array())
        throw ResultFileError("no \"header\" object and \"results\" list", false);
    // Comes before any result is read, so that a file of a newer version is reported as such, with
    // unknown_version set, and not as a malformed one.
    check_version(document);
    // Clears what the caller's object held, since the readers below append to its vectors. The
    // checks above throw with run untouched; an error from here on leaves it partly filled.
    run = StoredRun{};
    run.processor = string_in(*header, result_key::processor);
    run.host = string_in(*header, result_key::host);
    read_calibration(*header, run);
    read_results(*results, run);
    const auto busy = header->find(result_key::busy);
    if (busy != header->end() && busy->is_object())
        run.machine_busy = flag_in(*busy, result_key::machine_busy);
    read_launches(*header, run);
    read_sampling(*header, run);
}

StoredRun read_result_file(const std::string &path) {
    // With the error code, a path that does not exist raises no filesystem exception but goes on
    // to the open below, which reports it. The folder test is needed because some systems let a
    // folder be opened and fail only at the read.
    std::error_code fault;
    if (std::filesystem::is_directory(path, fault))
        throw ResultFileError("a folder, not a result file", false);
    // Binary mode keeps the bytes as they are on disk, without newline translation.
    std::ifstream stream(path, std::ios::binary);
    if (!stream) throw ResultFileError(std::string("cannot read it: ") + std::strerror(errno), false);
    std::string contents;
    char chunk[1 << 16];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the gcount
    // test. A file of 70000 bytes comes as 65536, then 4464, then 0, which ends the loop.
    while (stream.read(chunk, sizeof chunk) || stream.gcount() > 0) {
        // A document is an object: anything else at its start (the zeros of
        // a device, say) is no JSON of ours, and need not be read to its end.
        contents.append(chunk, static_cast<std::size_t>(stream.gcount()));
        // A start of nothing but blanks gives npos and reading goes on; the verdict waits for the
        // first other character.
        const std::size_t first = contents.find_first_not_of(" \t\r\n");
        if (first != std::string::npos && contents[first] != '{') throw ResultFileError("not JSON", false);
        // Tested after each chunk, so memory holds at most one chunk of 64 KiB beyond the limit.
        // The shift turns bytes into MiB for the message: 256.
        if (contents.size() > largest_result_file)
            throw ResultFileError("larger than " + std::to_string(largest_result_file >> 20) +
                                      " MiB, more than any result file of hexlab",
                                  false);
    }
    // Reaching the end sets only the eof and fail bits; bad means that the reading itself broke,
    // and the contents may be cut short.
    if (stream.bad()) throw ResultFileError(std::string("cannot read it: ") + std::strerror(errno), false);
    json document;
    try {
        document = json::parse(contents);
    } catch (const json::exception &) {
        throw ResultFileError("not JSON", false);
    }
    // Gives the text's memory back before the run is built from the document; clear() would
    // usually keep the allocation.
    contents = std::string();
    return document.get<StoredRun>();
}

// A file that does not say whether its calibration is usable counts as not calibrated, even with a
// ratio.
bool calibrated(const StoredRun &run) {
    return run.calibration_usable.value_or(false) && run.ticks_per_cycle > 0;
}

// The vector may be empty or shorter than the number of launches, so the bound is tested before
// the index.
bool left_out(const StoredRun &run, std::size_t launch) {
    return launch < run.launch_left_out.size() && run.launch_left_out[launch];
}

bool counts_launch(const StoredResult &result, const StoredRun &run, std::size_t launch) {
    if (left_out(run, launch)) return false;
    // Once a result has launch figures, a launch beyond the end of the list does not count, nor
    // does one whose figure is NaN.
    return result.launch_cycles.empty() ||
           (launch < result.launch_cycles.size() && std::isfinite(result.launch_cycles[launch]));
}

// Keeps launch order but not launch numbers: 12.5, NaN, 13, 40 with launch 3 left out gives 12.5,
// 13. A result without launch figures gives an empty list, although counts_launch accepts its
// launches.
std::vector<double> counted_launches(const StoredResult &result, const StoredRun &run) {
    std::vector<double> counted;
    for (std::size_t launch = 0; launch < result.launch_cycles.size(); ++launch)
        if (counts_launch(result, run, launch)) counted.push_back(result.launch_cycles[launch]);
    return counted;
}
