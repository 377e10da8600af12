/*
 * Turns a finished report into the JSON layout of Google Benchmark, so that tools which read its
 * output can read these results. The context block comes first from the run's facts and then from
 * the header facts; after it each timed pair of routine and text gives one entry per kept sample
 * and one per aggregate. The entries of a pair start as copies of the same common fields and share
 * one name, built from the routine's name and the escaped text. Cycles are written only where the
 * calibration has samples.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <thread>

namespace {

using nlohmann::json;

// The text as one printable token for a benchmark name: escaped, with
// spaces and slashes as \xHH too, since readers split names on them.
std::string name_token(const std::string &bytes) {
    // An empty text becomes two quote characters, so that the name never ends in a bare slash.
    if (bytes.empty()) return "\"\"";
    std::string token;
    // Escaping comes first: the backslashes added below would be escaped a second time if the
    // order were turned round. The text "a b/c" ends as a\x20b\x2Fc.
    for (char c : escaped(bytes)) {
        if (c == ' ')
            token += "\\x20";
        else if (c == '/')
            token += "\\x2F";
        else
            token += c;
    }
    return token;
}

// Every header fact as a string, under its JSON keys, beside the reader's
// own context keys.
void add_header_facts(json &context, const Report &report) {
    // Keys that the context already holds win, which is why this runs after the context is filled:
    // the "date" fact, for one, is skipped because context_of has set that key.
    for (const HeaderFact &fact : header_facts(report))
        if (!context.contains(fact.key)) context[fact.key] = fact.text;
}

json context_of(const Report &report) {
    const RunFacts &facts = report.facts;
    // The standard lets this return 0 where the number is not known; the context then says 1.
    const unsigned processors = std::thread::hardware_concurrency();
#ifdef NDEBUG
    const char *build_type = "release";
#else
    const char *build_type = "debug";
#endif
    // A json object sorts its keys, so the order of these lines does not show in the output.
    json context = {
        {"date", facts.date},
        {"host_name", facts.host},
        {"executable", facts.executable},
        {"num_cpus", processors > 0 ? processors : 1},
        {"mhz_per_cpu", static_cast<long long>(std::lround(facts.tsc_ticks_per_second / 1e6))},
        // Not read: the counter is invariant and cycles are calibrated.
        {"cpu_scaling_enabled", false},
        {"library_build_type", build_type},
        {"json_schema_version", 1},
        {"time_conversion",
         "real_time and cpu_time are the time-stamp ticks of a timed stretch per call "
         "(loop and call included) divided by the counter's rate measured against the system clock (" +
             formatted("%.0f", facts.tsc_ticks_per_second) + " ticks per second); mhz_per_cpu is that rate"},
        {"cycles_counter",
         "core cycles per call beyond a call of a routine that only returns, as hexlab "
         "reports them: ticks per call less the null routine's, over the add-chain calibration"},
    };
    add_header_facts(context, report);
    return context;
}

// Google Benchmark's aggregates, each with its unit and its figure.
struct Aggregate {
    const char *name;
    const char *unit;
    double Aggregates::*figure;
};

// The member pointer lets one row read the same statistic from both the nanosecond and the cycle
// aggregates; a new row here adds an entry to each timed pair.
constexpr Aggregate aggregates[] = {
    {"mean", "time", &Aggregates::mean},
    {"median", "time", &Aggregates::median},
    {"stddev", "time", &Aggregates::stddev},
    {"cv", "percentage", &Aggregates::cv},
};

} // namespace

namespace {

// One entry per kept sample: the samples that the estimate leaves out (busy
// rounds, outliers) are left out.
void add_iterations(json &benchmarks, const json &common, const std::string &name, std::uint32_t calls,
                    const KeptTimes &kept, bool with_cycles) {
    const std::vector<double> &times = kept.nanoseconds;
    for (std::size_t sample = 0; sample < times.size(); ++sample) {
        // Each entry starts from its own copy, so what one sample sets cannot leak into the next.
        json entry = common;
        entry.update({{"name", name},
                      {"run_type", "iteration"},
                      {"repetition_index", sample},
                      {"iterations", calls},
                      {"real_time", times[sample]},
                      {"cpu_time", times[sample]},
                      {"time_unit", "ns"}});
        // Cycles and nanoseconds are parallel: the same index must mean the same sample in both.
        if (with_cycles) entry["cycles"] = kept.cycles[sample];
        benchmarks.push_back(std::move(entry));
    }
}

void add_aggregates(json &benchmarks, const json &common, const std::string &name, const KeptTimes &kept,
                    bool with_cycles) {
    for (const Aggregate &aggregate : aggregates) {
        json entry = common;
        const double time = kept.nanosecond_aggregates.*aggregate.figure;
        // Here "iterations" is the number of kept samples behind the aggregate, not calls as in
        // the entries per sample.
        entry.update({{"name", name + "_" + aggregate.name},
                      {"run_type", "aggregate"},
                      {"aggregate_name", aggregate.name},
                      {"aggregate_unit", aggregate.unit},
                      {"iterations", kept.nanoseconds.size()},
                      {"real_time", time},
                      {"cpu_time", time},
                      {"time_unit", "ns"}});
        if (with_cycles) entry["cycles"] = kept.cycle_aggregates.*aggregate.figure;
        benchmarks.push_back(std::move(entry));
    }
}

} // namespace

std::string gbench_json_text(const Report &report) {
    const Measurement &measurement = report.measurement;
    const auto &texts = report.options.texts;
    // Decided once for the whole report, so either all entries carry cycles or none does.
    const bool with_cycles = !report.calibration.ticks_per_cycle.empty();
    json benchmarks = json::array();
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
        for (std::size_t text = 0; text < texts.size(); ++text) {
            if (!report.costs[routine][text].timed) continue; // a wrong result has no samples
            const std::string name =
                std::string(measurement.routines[routine]->name) + "/" + name_token(texts[text].bytes);
            const KeptTimes &kept = report.kept_times[routine][text];
            // The family is the routine's index and the instance the text's, both counted over the
            // full lists, so a skipped pair leaves a gap and does not renumber the others.
            const json common = {
                {"run_name", name},
                {"family_index", routine},
                {"per_family_instance_index", text},
                {"repetitions", kept.nanoseconds.size()},
                {"threads", 1},
            };
            add_iterations(benchmarks, common, name, measurement.cells[routine][text].calls, kept,
                           with_cycles);
            add_aggregates(benchmarks, common, name, kept, with_cycles);
        }
    const json document = {{"context", context_of(report)}, {"benchmarks", benchmarks}};
    return document.dump(2) + "\n";
}
