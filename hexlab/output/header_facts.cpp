#include "hexlab/output/header_facts.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"

#include <algorithm>
#include <cmath>

namespace {

using nlohmann::json;

std::string yes_no(bool fact) { return fact ? "yes" : "no"; }

json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string calibration_text(const Calibration &calibration, const Busyness &busyness) {
    const Summary &summary = calibration.summary;
    if (calibration.ticks_per_cycle.empty()) return "none";
    if (!calibration.usable())
        return "unstable: about " + formatted("%.1f", summary.median) + " ticks per core cycle (err " +
               err_text(summary.err_percent) + "); cycle figures are rough";
    const std::size_t rounds = calibration.ticks_per_cycle.size();
    const std::string counted = busyness.enough_quiet() && busyness.busy_rounds > 0
                                    ? std::to_string(rounds - busyness.busy_rounds) + " quiet rounds"
                                    : std::to_string(rounds) + " rounds";
    const std::string mode = !calibration.modes.bimodal      ? ""
                             : calibration.modes.quiet_found ? ", their quiet mode: bimodal"
                                                             : ", bimodal without a quiet mode";
    return formatted("%.4f", summary.median) + " ticks per core cycle (err " + err_text(summary.err_percent) +
           ", " + counted + mode + ")";
}

std::size_t all_outliers(const Report &report) {
    std::size_t outliers = 0;
    for (const auto &row : report.costs)
        for (const CellCost &cost : row)
            outliers += cost.outliers;
    return outliers;
}

std::string outliers_text(const Report &report) {
    return std::to_string(all_outliers(report)) + " samples above their cell's median by more than " +
           formatted("%.0f", outlier_mads) +
           " scaled MADs of the gross cost, counted, not left out (per cell in the table's \"out\" column)";
}

std::string busy_text(const Report &report) {
    const Busyness &busy = report.busyness;
    const std::size_t rounds = busy.busy.size();
    if (rounds == 0) return "none measured";
    std::string text = std::to_string(busy.busy_rounds) + " of " + std::to_string(rounds) + " rounds (" +
                       formatted("%.1f%%", 100.0 * busy.busy_rounds / rounds) + ")";
    const std::string shared = busy.core_shared()
                                   ? "MACHINE BUSY: " + formatted("%.1f", busy.wide_adds_per_cycle) +
                                         " wide adds per core cycle, another thread shares the core; "
                                   : "";
    const std::string wide = "wide adds: " + formatted("%.1f", busy.wide_adds_per_cycle) +
                             " per core cycle, above their floor in " + std::to_string(busy.busy_by_wide) +
                             " rounds";
    if (busy.busy_rounds == 0)
        return text + "; " + (shared.empty() ? "the machine stayed quiet " : shared) + "(" + wide + ")";
    text += ": calibration " + formatted("%+.1f%%", busy.chain_excess_percent) + ", all routines " +
            formatted("%+.1f%%", busy.field_excess_percent) +
            " over the quiet floor (marked by the chain in " + std::to_string(busy.busy_by_chain) +
            ", by all routines in " + std::to_string(busy.busy_by_field) + "; " + wide + "); ";
    if (!busy.enough_quiet())
        return text + shared + "MACHINE BUSY: too few quiet rounds, figures marked \"busy\"";
    if (!shared.empty())
        text += shared;
    else if (busy.machine_busy())
        text += "MACHINE BUSY; ";
    text += "figures from the quiet rounds only";
    return text;
}

std::string estimator_text(Estimator estimator) {
    const std::string rest =
        " of the kept samples, " + formatted("%.0f%% interval", 100 * interval_confidence) +
        " from batch quantiles over rounds (Student t); err%: a sample's typical distance "
        "from the median in % of the gross cost per call";
    return estimator == Estimator::low ? "low: the 10th percentile" + rest : "median" + rest;
}

json calibration_fields(const Report &report) {
    const Calibration &calibration = report.calibration;
    const Measurement &measurement = report.measurement;
    json chain = json::array();
    for (const ProbeSample &sample : measurement.chain)
        chain.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    return {{"calibration",
             {{"ticks_per_cycle", calibration.summary.median},
              {"err_percent", finite_or_null(calibration.summary.err_percent)},
              {"usable", calibration.usable()},
              {"bimodal", calibration.modes.bimodal},
              {"quiet_mode_found", calibration.modes.quiet_found},
              {"short_chain_adds", measurement.short_chain_adds},
              {"long_chain_adds", measurement.long_chain_adds},
              {"samples", chain}}}};
}

json busy_fields(const Report &report) {
    const Busyness &busy = report.busyness;
    json rounds = json::array();
    for (std::size_t round = 0; round < busy.busy.size(); ++round)
        if (busy.busy[round]) rounds.push_back(round);
    json wide = json::array();
    for (const ProbeSample &sample : report.measurement.wide_adds)
        wide.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    return {{"busy",
             {{"rounds", busy.busy.size()},
              {"busy_rounds", rounds},
              {"busy_share", busy.busy.empty() ? 0.0 : double(busy.busy_rounds) / busy.busy.size()},
              {"by_chain", busy.busy_by_chain},
              {"by_wide_adds", busy.busy_by_wide},
              {"by_all_routines", busy.busy_by_field},
              {"all_routines_excess_percent", busy.field_excess_percent},
              {"chain_floor", busy.chain_floor},
              {"wide_adds_floor", busy.wide_floor},
              {"chain_excess_percent", busy.chain_excess_percent},
              {"wide_adds_excess_percent", busy.wide_excess_percent},
              {"enough_quiet", busy.enough_quiet()},
              {"machine_busy", busy.machine_busy()},
              {"wide_adds_per_cycle", busy.wide_adds_per_cycle},
              {"core_shared", busy.core_shared()}}},
            {"wide_adds",
             {{"short_adds", report.measurement.short_wide_adds},
              {"long_adds", report.measurement.long_wide_adds},
              {"samples", wide}}}};
}

std::string hypervisor_text(const ProcessorFacts &processor) {
    if (!processor.hypervisor) return "no";
    return processor.hypervisor_vendor.empty() ? "yes" : "yes (" + processor.hypervisor_vendor + ")";
}

std::string confinement_text(const RunFacts &facts) {
    const std::string processor = "processor " + std::to_string(facts.processor_index);
    return facts.confined ? processor : "not confined (" + processor + " refused)";
}

std::string calls_text(const Report &report) {
    if (report.options.calls > 0) return "of " + std::to_string(report.options.calls) + " calls";
    std::uint32_t fewest = 0, most = 0;
    for (const auto &row : report.measurement.cells)
        for (const Cell &cell : row)
            if (!cell.wrong()) {
                fewest = fewest == 0 ? cell.calls : std::min(fewest, cell.calls);
                most = std::max(most, cell.calls);
            }
    return "of " + std::to_string(fewest) + " to " + std::to_string(most) + " calls (about " +
           formatted("%.0f", report.options.sample_microseconds) + " us each, " +
           formatted("%.1f", report.measurement.ticks_per_microsecond) + " ticks per us)";
}

std::string sampling_text(const Report &report) {
    const Options &options = report.options;
    const std::size_t rounds = report.measurement.chain.size();
    return std::to_string(rounds) + " rounds " + calls_text(report) + " per contestant and text, in " +
           formatted("%.1f", report.measurement.seconds) + " s, after " +
           std::to_string(options.warmup_rounds) + " warm-up rounds; order shuffled with seed " +
           std::to_string(options.seed);
}

std::string tsc_rate_text(double ticks_per_second) {
    if (ticks_per_second <= 0) return "not measured";
    return formatted("%.2f", ticks_per_second / 1e6) + " MHz against the system clock";
}

std::string placements_text(const Options &options) {
    if (!options.placements) return "as built only";
    std::string text;
    for (const Placement &placement : placements())
        text += (text.empty() ? "" : ", ") + std::string(placement.name);
    return text + "; each copy sampled in every other round; spread: (max - min) / median of their medians";
}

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
    std::vector<HeaderFact> list = {
        {"processor",
         "processor",
         processor.brand.empty() ? "(no brand text)" : escaped(processor.brand),
         {{"processor", escaped(processor.brand)}}},
        {"host",
         "host",
         facts.host.empty() ? "(unknown)" : escaped(facts.host),
         {{"host", escaped(facts.host)}}},
        {"date", "date", facts.date, {{"date", facts.date}}},
        {"TSC rate",
         "tsc_rate",
         tsc_rate_text(facts.tsc_ticks_per_second),
         {{"tsc_ticks_per_second", facts.tsc_ticks_per_second}}},
        {"invariant TSC",
         "invariant_tsc",
         yes_no(processor.invariant_tsc),
         {{"invariant_tsc", processor.invariant_tsc}}},
        {"hypervisor",
         "hypervisor",
         hypervisor_text(processor),
         {{"hypervisor", processor.hypervisor}, {"hypervisor_vendor", escaped(processor.hypervisor_vendor)}}},
        {"confined to",
         "confined_to",
         confinement_text(facts),
         {{"confined_processor", facts.confined ? json(facts.processor_index) : json(nullptr)}}},
        {"priority",
         "priority",
         facts.priority_raised ? "raised" : "not raised (not permitted)",
         {{"priority_raised", facts.priority_raised}}},
        {"serialisation",
         "serialisation",
         serialisation_text(facts.rdtscp_used),
         {{"serialisation", serialisation_text(facts.rdtscp_used)}, {"rdtscp", processor.rdtscp}}},
        {"frequency scaling",
         "frequency_scaling",
         facts.frequency_scaling.text,
         {{"frequency_scaling",
           {{"known", facts.frequency_scaling.known},
            {"governor", facts.frequency_scaling.governor.empty() ? json(nullptr)
                                                                  : json(facts.frequency_scaling.governor)},
            {"boost",
             facts.frequency_scaling.boost.empty() ? json(nullptr) : json(facts.frequency_scaling.boost)},
            {"can_move_figures", facts.frequency_scaling.can_move}}}}},
        {"calibration", "calibration", calibration_text(report.calibration, report.busyness),
         calibration_fields(report)},
        {"samples",
         "samples",
         sampling_text(report),
         {{"samples", report.measurement.chain.size()},
          {"warmup_rounds", options.warmup_rounds},
          {"calls_per_sample", options.calls > 0 ? json(options.calls) : json(nullptr)},
          {"time_budget_seconds", options.samples > 0 ? json(nullptr) : json(options.seconds)},
          {"seconds", report.measurement.seconds},
          {"sample_microseconds", options.calls > 0 ? json(nullptr) : json(options.sample_microseconds)},
          {"ticks_per_microsecond", report.measurement.ticks_per_microsecond},
          {"seed", options.seed}}},
        {"busy rounds", "busy_rounds", busy_text(report), busy_fields(report)},
        {"outliers",
         "outliers",
         outliers_text(report),
         {{"outliers", all_outliers(report)}, {"outlier_rule_mads", outlier_mads}}},
        {"estimator",
         "estimator",
         estimator_text(options.estimator),
         {{"estimator", estimator_name(options.estimator)},
          {"estimator_quantile", estimator_quantile(options.estimator)},
          {"confidence", interval_confidence}}},
        {"placements", "placements", placements_text(options), {{"placements", placement_names(options)}}},
        {"ranked by",
         "ranked_by",
         rank_by_text(options.rank_by, options.estimator),
         {{"rank_by", options.rank_by == RankBy::placements ? "placements" : "built"}}},
    };
    if (!options.relative_to.empty())
        list.push_back({"relative to",
                        "relative_to",
                        escaped(options.relative_to) +
                            ": each routine's median per-round ratio to it, 95% interval from batch medians",
                        {{"relative_to", escaped(options.relative_to)}}});
    return list;
}
