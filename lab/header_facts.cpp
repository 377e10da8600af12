/*
 * Builds the list of facts that head a report, each one a label, a text in words and a JSON object
 * with the matter as separate values. Small helpers render single facts from the report's options,
 * run facts or calibration, and header_facts() puts their results in a fixed order. The report is
 * only read, and nothing is kept between calls. Where a value is absent the two forms part ways:
 * the text says so in words, while the JSON holds null, an empty text, an empty array or the bare
 * number.
 */
#include "lab/header_facts.h"
#include "lab/placement_figures.h"
#include "lab/placements.h"
#include "lab/report_format.h"
#include "lab/texts.h"

#include <cmath>

namespace {

using nlohmann::json;

std::string yes_no(bool fact) { return fact ? "yes" : "no"; }

// JSON has no way to write infinity or NaN, so such a value goes in as null; 1.5 stays the number
// 1.5.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string calibration_text(const Calibration &calibration) {
    const Summary &summary = calibration.summary;
    // Tested before usable() and the median, since without ratios there is no figure to quote.
    if (calibration.ticks_per_cycle.empty()) return "none";
    if (!calibration.usable())
        return "unstable: about " + formatted("%.1f", summary.median) + " ticks per core cycle (err " +
               err_text(summary.err_percent) + "); cycle figures are rough";
    return formatted("%.4f", summary.median) + " ticks per core cycle (err " + err_text(summary.err_percent) +
           ", " + std::to_string(calibration.ticks_per_cycle.size()) + " rounds)";
}

json calibration_fields(const Report &report) {
    const Calibration &calibration = report.calibration;
    const Measurement &measurement = report.measurement;
    json chain = json::array();
    for (const ChainSample &sample : measurement.chain)
        chain.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    // nlohmann/json takes a braced list of pairs that each start with a string as an object, so
    // this is an object whose one key, calibration, holds another object.
    return {{"calibration",
             {{"ticks_per_cycle", calibration.summary.median},
              {"err_percent", finite_or_null(calibration.summary.err_percent)},
              {"usable", calibration.usable()},
              {"short_chain_adds", measurement.short_chain_adds},
              {"long_chain_adds", measurement.long_chain_adds},
              {"samples", chain}}}};
}

std::string hypervisor_text(const ProcessorFacts &processor) {
    if (!processor.hypervisor) return "no";
    return processor.hypervisor_vendor.empty() ? "yes" : "yes (" + processor.hypervisor_vendor + ")";
}

std::string confinement_text(const RunFacts &facts) {
    const std::string processor = "processor " + std::to_string(facts.processor_index);
    // For processor 3 this gives "processor 3" or "not confined (processor 3 refused)"; the JSON
    // beside it holds 3 or null.
    return facts.confined ? processor : "not confined (" + processor + " refused)";
}

std::string sampling_text(const Options &options) {
    return std::to_string(options.samples) + " of " + std::to_string(options.calls) +
           " calls per contestant and text, after " + std::to_string(options.warmup_rounds) +
           " warm-up rounds; order shuffled with seed " + std::to_string(options.seed);
}

std::string tsc_rate_text(double ticks_per_second) {
    // Zero or less counts as no reading; 2995200000 ticks per second come out as 2995.20 MHz.
    if (ticks_per_second <= 0) return "not measured";
    return formatted("%.2f", ticks_per_second / 1e6) + " MHz against the system clock";
}

std::string placements_text(const Options &options) {
    if (!options.placements) return "as built only";
    std::string text;
    // The separator goes in front of each name but the first, which is known by the text still
    // being empty.
    for (const Placement &placement : placements())
        text += (text.empty() ? "" : ", ") + std::string(placement.name);
    return text + "; each copy sampled in every other round; spread: (max - min) / median of their medians";
}

// Without placements the array is empty rather than absent, so the key is there either way.
json placement_names(const Options &options) {
    json names = json::array();
    if (options.placements)
        for (const Placement &placement : placements())
            names.push_back(placement.name);
    return names;
}

} // namespace

std::vector<HeaderFact> header_facts(const Report &report) {
    const RunFacts &facts = report.facts;
    const ProcessorFacts &processor = facts.processor;
    const Options &options = report.options;
    // One entry may carry several JSON keys: hypervisor has two, samples has four. A new entry
    // needs keys of its own if the objects are to be merged into one.
    return {
        {"processor",
         processor.brand.empty() ? "(no brand text)" : escaped(processor.brand),
         {{"processor", escaped(processor.brand)}}},
        {"host", facts.host.empty() ? "(unknown)" : escaped(facts.host), {{"host", escaped(facts.host)}}},
        {"date", facts.date, {{"date", facts.date}}},
        {"TSC rate",
         tsc_rate_text(facts.tsc_ticks_per_second),
         {{"tsc_ticks_per_second", facts.tsc_ticks_per_second}}},
        {"invariant TSC", yes_no(processor.invariant_tsc), {{"invariant_tsc", processor.invariant_tsc}}},
        {"hypervisor",
         hypervisor_text(processor),
         {{"hypervisor", processor.hypervisor}, {"hypervisor_vendor", escaped(processor.hypervisor_vendor)}}},
        {"confined to",
         confinement_text(facts),
         {{"confined_processor", facts.confined ? json(facts.processor_index) : json(nullptr)}}},
        {"priority",
         facts.priority_raised ? "raised" : "not raised (not permitted)",
         {{"priority_raised", facts.priority_raised}}},
        {"serialisation",
         serialisation_text(facts.rdtscp_used),
         {{"serialisation", serialisation_text(facts.rdtscp_used)}, {"rdtscp", processor.rdtscp}}},
        {"calibration", calibration_text(report.calibration), calibration_fields(report)},
        {"samples",
         sampling_text(options),
         {{"samples", options.samples},
          {"warmup_rounds", options.warmup_rounds},
          {"calls_per_sample", options.calls},
          {"seed", options.seed}}},
        {"placements", placements_text(options), {{"placements", placement_names(options)}}},
        {"ranked by",
         rank_by_text(options.rank_by),
         {{"rank_by", options.rank_by == RankBy::placements ? "placements" : "built"}}},
    };
}
