/*
 * Turns a finished report into the ordered list of facts that heads an output, each with a label,
 * a key, a line of text and a JSON fragment. The public function calls one adder per group of
 * facts, and each adder takes the sentence from a helper that returns text and the fields from one
 * that returns json. Both helpers read the same report, so a change to what one says usually needs
 * the same change in the other. Nothing is measured or altered here, and the only state is the
 * list being filled. Many of the report's vectors run in parallel, by round, by launch or by
 * routine and text, and are read with a shared index.
 */
#include "hexlab/output/header_facts.h"
#include "hexlab/analysis/launch_plan.h"
#include "hexlab/analysis/layout_figures.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/measure/vector_state.h"
#include "hexlab/output/own_routine_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/results/result_keys.h"
#include "hexlab/system/dispatch_width.h"
#include "hexlab/text/terminal_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using nlohmann::json;

std::string yes_no(bool fact) { return fact ? "yes" : "no"; }

// JSON has no way to write NaN or infinity, so an undefined figure becomes an explicit null.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

std::string calibration_text(const Calibration &calibration, const Busyness &busyness) {
    const Summary &summary = calibration.summary;
    // Tested before anything else, because without samples there is no median worth printing.
    if (calibration.ticks_per_cycle.empty()) return "none";
    if (!calibration.usable())
        return "unstable: about " + formatted("%.1f", summary.median) + " ticks per core cycle (err " +
               err_text(summary.err_percent) + "); cycle figures are rough";
    const std::size_t rounds = calibration.ticks_per_cycle.size();
    // The count names the rounds the figure rests on. With 40 rounds, 6 of them busy and enough
    // quiet ones, it says "34 quiet rounds"; if too few were quiet, or none was busy, it says "40
    // rounds".
    const std::string counted = busyness.enough_quiet() && busyness.busy_rounds > 0
                                    ? std::to_string(rounds - busyness.busy_rounds) + " quiet rounds"
                                    : std::to_string(rounds) + " rounds";
    // This piece lands inside the parenthesis opened by "(err", so it brings its own comma and
    // must not close the bracket.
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

// The processor watch's part, where the rounds had it.
std::string watch_text(const Report &report) {
    const Measurement &measurement = report.measurement;
    // No reference ticks means the rounds ran without the watch, and the sentence then leaves it
    // out instead of claiming that it marked 0 rounds.
    if (measurement.round_reference_ticks.empty()) return "";
    std::string text = ", the processor watch in " + std::to_string(report.busyness.busy_by_watch);
    // Where too few quiet rounds were found, busy_text reports the extra seconds itself, so they
    // are left out here to avoid saying them twice.
    if (measurement.extra_seconds > 0 && !report.busyness.too_few_quiet)
        text += ", which went on " + formatted("%.1f s", measurement.extra_seconds) + " for quiet rounds";
    return text;
}

std::string busy_text(const Report &report) {
    const Busyness &busy = report.busyness;
    const std::size_t rounds = busy.busy.size();
    // Returning here also keeps the share below from dividing by zero.
    if (rounds == 0) return "none measured";
    // With 3 busy rounds of 40 this reads "3 of 40 rounds (7.5%)".
    std::string text = std::to_string(busy.busy_rounds) + " of " + std::to_string(rounds) + " rounds (" +
                       formatted("%.1f%%", 100.0 * busy.busy_rounds / rounds) + ")";
    // The warnings are built before the branches because each branch puts them in a different
    // place. Each is either empty or ends in "; ", so they can be joined without further
    // separators.
    const std::string shared = busy.core_shared()
                                   ? "MACHINE BUSY: " + formatted("%.1f", busy.wide_adds_per_cycle) +
                                         " wide adds per core cycle, another thread shares the core; "
                                   : "";
    const std::string wide = "wide adds: " + formatted("%.1f", busy.wide_adds_per_cycle) +
                             " per core cycle, above their floor in " + std::to_string(busy.busy_by_wide) +
                             " rounds";
    const std::string slowed = busy.slowed_launches > 0
                                   ? "MACHINE BUSY: launches the host slowed throughout kept: " +
                                         std::to_string(busy.slowed_launches) + " (see launch reruns); "
                                   : "";
    // A machine can be loaded evenly enough that no single round stands out. The shared core and
    // the slowed launches are therefore still reported here, and the machine is called quiet only
    // if both warnings are empty.
    if (busy.busy_rounds == 0) {
        const std::string said = slowed + shared;
        return text + "; " + (said.empty() ? "the machine stayed quiet " : said) + "(" + wide + ")";
    }
    text += ": calibration " + formatted("%+.1f%%", busy.chain_excess_percent) + ", all routines " +
            formatted("%+.1f%%", busy.field_excess_percent) +
            " over the quiet floor, counting them would move a typical figure by " +
            formatted("%+.2f%%", busy.figure_shift_percent) + " (marked by all routines in " +
            std::to_string(busy.busy_by_field) + "; alone these mark nothing: the chain stood out in " +
            std::to_string(busy.busy_by_chain) + watch_text(report) + "; " + wide + "); ";
    text += slowed;
    if (busy.too_few_quiet)
        text += "MACHINE BUSY: every processor slow, rounds went on " +
                formatted("%.1f s", report.measurement.extra_seconds) +
                " past the time for quiet ones and stopped at the limit; ";
    // This has to return before the closing words below, which say that the figures come from
    // quiet rounds only.
    if (!busy.enough_quiet())
        return text + shared + "MACHINE BUSY: too few quiet rounds, figures marked \"busy\"";
    // The shared text already opens with MACHINE BUSY, so the bare flag is added only where that
    // text is missing.
    if (!shared.empty())
        text += shared;
    else if (busy.rounds_busy())
        text += "MACHINE BUSY; ";
    text += "figures from the quiet rounds only";
    return text;
}

std::string estimator_text(Estimator estimator) {
    // Both estimators share this ending; only the quantile named in front differs. The confidence
    // is a fraction, so 0.95 would read "95% interval".
    const std::string rest =
        " of the kept samples, " + formatted("%.0f%% interval", 100 * interval_confidence) +
        " from batch quantiles over rounds (Student t); err%: a sample's typical distance "
        "from the median in % of the gross cost per call";
    return estimator == Estimator::low ? "low: the 10th percentile" + rest : "median" + rest;
}

json calibration_fields(const Report &report) {
    const Calibration &calibration = report.calibration;
    const Measurement &measurement = report.measurement;
    // The raw ticks go out in round order, beside the two chain lengths they belong to, so that a
    // reader can see the rounds behind the median.
    json chain = json::array();
    for (const ProbeSample &sample : measurement.chain)
        chain.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    // The fields are written even where the calibration is not usable; a reader has to look at the
    // usable flag before trusting the median. Only the error passes through the null check.
    return {{result_key::calibration,
             {{result_key::ticks_per_cycle, calibration.summary.median},
              {"err_percent", finite_or_null(calibration.summary.err_percent)},
              {result_key::usable, calibration.usable()},
              {"bimodal", calibration.modes.bimodal},
              {"quiet_mode_found", calibration.modes.quiet_found},
              {"short_chain_adds", measurement.short_chain_adds},
              {"long_chain_adds", measurement.long_chain_adds},
              {"samples", chain}}}};
}

// What others did on the machine while the rounds ran.
std::string other_work_text(const Busyness &busy) {
    const MachineWork &work = busy.machine_work;
    // Two different reasons lead to "unknown": the system gives no figures at all, or the rounds
    // were too short for the figures to mean something. The order matters, since the second
    // message presumes that the first case is ruled out.
    if (!work.measured()) return "unknown (the system does not say)";
    if (!work.known())
        return "unknown (the rounds took under " + formatted("%.2f s", MachineWork::least_seconds) + ")";
    // One processor is taken off the total because this run occupies it: on a machine with 16, the
    // others are 15.
    std::string text = formatted("%.1f", work.others_busy()) +
                       " processors busy on average besides this run, of " +
                       std::to_string(work.processors - 1) + " others; this run had its processor " +
                       formatted("%.1f%%", 100 * work.own_share()) + " of the time";
    return busy.others_busy() ? text + "; MACHINE BUSY" : text;
}

json other_work_fields(const Busyness &busy) {
    const MachineWork &work = busy.machine_work;
    // The key stays in place with null for both unknown cases; only the text tells them apart.
    if (!work.known()) return {{"other_work", nullptr}};
    return {{"other_work",
             {{"processors_busy", work.others_busy()},
              {"other_processors", work.processors - 1},
              {"own_share", work.own_share()},
              {result_key::machine_busy, busy.others_busy()}}}};
}

json busy_fields(const Report &report) {
    const Busyness &busy = report.busyness;
    json rounds = json::array();
    // In this object "busy_rounds" is a list of round indices from 0, not a count as in the fields
    // per launch. Flags of 0, 1, 0, 1 give [1, 3] and a busy share of 0.5.
    for (std::size_t round = 0; round < busy.busy.size(); ++round)
        if (busy.busy[round]) rounds.push_back(round);
    json wide = json::array();
    for (const ProbeSample &sample : report.measurement.wide_adds)
        wide.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    // The fragment has two top-level keys, the busy verdicts and the raw wide-add samples, in the
    // same shape as the chain's samples. The share is guarded so that a report without rounds
    // gives 0 and not a division by zero.
    return {{result_key::busy,
             {{"rounds", busy.busy.size()},
              {"busy_rounds", rounds},
              {"busy_share", busy.busy.empty() ? 0.0 : double(busy.busy_rounds) / busy.busy.size()},
              {"by_chain", busy.busy_by_chain},
              {"by_wide_adds", busy.busy_by_wide},
              {"by_all_routines", busy.busy_by_field},
              {"by_processor_watch", busy.busy_by_watch},
              {"extra_seconds", report.measurement.extra_seconds},
              {"too_few_quiet", busy.too_few_quiet},
              {"all_routines_excess_percent", busy.field_excess_percent},
              {"figure_shift_percent", busy.figure_shift_percent},
              {"chain_floor", busy.chain_floor},
              {"wide_adds_floor", busy.wide_floor},
              {"chain_excess_percent", busy.chain_excess_percent},
              {"wide_adds_excess_percent", busy.wide_excess_percent},
              {"enough_quiet", busy.enough_quiet()},
              {result_key::machine_busy, busy.machine_busy()},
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

std::string confinement_text(const Report &report) {
    const RunFacts &facts = report.facts;
    // One arm of the choice is a temporary, so the result is a copy of the list, and binding it to
    // a const reference keeps that copy alive to the end of the function.
    const auto &processors = report.launches ? report.launches->processors : std::vector<std::uint32_t>{};
    // This finds the first pair of neighbours that differ, so reaching the end means that all
    // launches ran on one processor, or that there is at most one. Processors 3, 3, 5 stop it at
    // the second 3, and the whole list is printed, one number per launch with repeats kept.
    if (std::adjacent_find(processors.begin(), processors.end(), std::not_equal_to<>()) != processors.end()) {
        std::string list;
        for (std::uint32_t processor : processors)
            list += (list.empty() ? "" : ", ") + std::to_string(processor);
        return facts.confined ? "processors " + list + " (one per launch)"
                              : "not confined (processors " + list + " refused)";
    }
    // One processor for every launch: the one named.
    const std::string processor =
        "processor " + std::to_string(processors.empty() ? facts.processor_index : processors.front());
    return facts.confined ? processor : "not confined (" + processor + " refused)";
}

std::string calls_text(const Report &report) {
    // A fixed number of calls holds for every cell, so there is no range to look for.
    if (report.options.calls > 0) return "of " + std::to_string(report.options.calls) + " calls";
    std::uint32_t fewest = 0, most = 0;
    for (const auto &row : report.measurement.cells)
        for (const Cell &cell : row)
            if (!cell.wrong()) {
                // Zero stands for "none seen yet", so the first cell sets the minimum. Cells of
                // 400, 250 and 900 calls give 250 to 900. Cells with a wrong result are passed
                // over, and if all are wrong the text says 0 to 0.
                fewest = fewest == 0 ? cell.calls : std::min(fewest, cell.calls);
                most = std::max(most, cell.calls);
            }
    return "of " + std::to_string(fewest) + " to " + std::to_string(most) + " calls (about " +
           formatted("%.0f", report.options.sample_microseconds) + " us each, " +
           formatted("%.1f", report.measurement.ticks_per_microsecond) + " ticks per us)";
}

std::string sampling_text(const Report &report) {
    const RunSettings &options = report.options;
    // The chain has one sample per round, so its length serves as the number of rounds.
    const std::size_t rounds = report.measurement.chain.size();
    return std::to_string(rounds) + " rounds " + calls_text(report) + " per contestant and text, in " +
           formatted("%.1f", report.measurement.seconds) + " s, after " +
           std::to_string(options.warmup_rounds) + " warm-up rounds; order shuffled with seed " +
           std::to_string(options.seed);
}

std::string tsc_rate_text(double ticks_per_second) {
    // Zero or less means that no rate was taken. A rate of 2.95e9 ticks per second reads "2950.00
    // MHz".
    if (ticks_per_second <= 0) return "not measured";
    return formatted("%.2f", ticks_per_second / 1e6) + " MHz against the system clock";
}

// "limit_ssse3, limit_swar verified (66048 texts each, 7 bytes read past the
// end); limit_vbmi skipped: the processor has no ...; limit_x WRONG: ..."
std::string limits_text(const std::vector<LimitVerdict> &verdicts) {
    // Verified routines share one summary, while every other verdict keeps its own reason, so the
    // two groups are gathered apart and joined at the end whatever order the verdicts come in.
    std::string verified, others;
    std::uint64_t fewest_texts = 0;
    std::uint32_t most_past_end = 0;
    for (const LimitVerdict &verdict : verdicts) {
        if (verdict.state == LimitState::verified) {
            verified += (verified.empty() ? "" : ", ") + verdict.name;
            // The lookup can come back empty for a name it does not know; such a verdict still
            // counts with its name and texts but adds nothing to the bytes past the end.
            if (const LimitRoutine *routine = limit_routine(verdict.name))
                most_past_end = std::max(most_past_end, routine->bytes_past_end);
            // As the routines share one summary, it gives the smallest number of texts, which is
            // true of each of them. Zero again means that none was seen yet.
            fewest_texts = fewest_texts == 0 ? verdict.texts : std::min(fewest_texts, verdict.texts);
            continue;
        }
        others += "; " + verdict.name + (verdict.state == LimitState::wrong ? " WRONG: " : " skipped: ") +
                  escaped(verdict.why);
    }
    if (!verified.empty())
        verified += " verified (at least " + std::to_string(fewest_texts) + " texts each, up to " +
                    std::to_string(most_past_end) + " bytes read past the end)";
    const std::string text = verified + others;
    // Each entry in the second group starts with "; ". If nothing was verified that separator
    // would open the line, so it is cut: "; limit_x skipped: why" becomes "limit_x skipped: why".
    return text.starts_with("; ") ? text.substr(2) : text;
}

json limits_json(const std::vector<LimitVerdict> &verdicts) {
    json rows = json::array();
    for (const LimitVerdict &verdict : verdicts) {
        // Here each verdict keeps its own numbers, unlike the text, which gives only the extremes.
        // A name without a known routine gets an empty family and need and 0 bytes, so that every
        // row has the same keys.
        const LimitRoutine *routine = limit_routine(verdict.name);
        rows.push_back({{"name", verdict.name},
                        {"family", routine ? routine->family : ""},
                        {"needs", routine ? instruction_set_name(routine->needs) : ""},
                        {"bytes_past_end", routine ? routine->bytes_past_end : 0},
                        {"state", verdict.state == LimitState::verified ? "verified"
                                  : verdict.state == LimitState::wrong  ? "wrong"
                                                                        : "skipped"},
                        {"why", verdict.why},
                        {"texts_checked", verdict.texts}});
    }
    return rows;
}

std::string mode_text(TimingMode mode) {
    // Shared by the two modes that time latency. The sum it describes gives back the same address:
    // with the text at 1000 and a last result of 40, 40 + (1000 - 40) is 1000 again. The processor
    // still has to wait for the result before it can form that address, which is what chains the
    // calls; multiplying by 1 changes no value either.
    const std::string latency =
        "each call's text at the last result plus (text - its result), by five imul by 1 and a lea, so "
        "that a call waits "
        "for the one before; the rows \"NAME latency\", less the latency loop's own cost (its row "
        "\"null_routine latency\", a routine that returns its argument, timed the same way)";
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a mode is added. The empty return after the switch only serves values outside the
    // enumeration.
    switch (mode) {
    case TimingMode::throughput:
        return "throughput: calls independent of each other";
    case TimingMode::latency:
        return "latency: " + latency;
    case TimingMode::both:
        return "both: throughput, calls independent of each other, and latency: " + latency;
    }
    return "";
}

std::string placements_text(const RunSettings &options) {
    // Without the option only the built code is timed, so there are no copies to name and no
    // spread to explain.
    if (!options.placements) return "as built only";
    std::string text;
    for (const Placement &placement : placements())
        text += (text.empty() ? "" : ", ") + std::string(placement.name);
    return text + "; each copy sampled in every other round; spread: (max - min) / median of their medians";
}

// The offsets a drawn run draws the code at, by name.
std::vector<std::string> drawn_offset_names() {
    std::vector<std::string> names;
    // The drawn offsets are the first entries of the placement table. That table must hold at
    // least this many, and reordering it changes which offsets are named here.
    for (std::size_t placement = 0; placement < drawn_placements; ++placement)
        names.push_back(placements()[placement].name);
    return names;
}

// The routines timed as built, escaped: all in a run as built, those
// without copies in a drawn one.
std::vector<std::string> routines_as_built(const Measurement &measurement) {
    std::vector<std::string> names;
    // The list of drawn flags may be shorter than the list of routines, or empty, and a routine
    // past its end counts as built. With five routines and flags 1, 1, 0, the last three are
    // listed.
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
        if (!(routine < measurement.drawn.size() && measurement.drawn[routine]))
            names.push_back(escaped(measurement.routines[routine]->name));
    return names;
}

std::string listed(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Where the routines' code was timed from, and what a drawn figure is.
std::string code_at_text(const Report &report) {
    if (report.options.code_at == CodeAt::built)
        return "as built: each routine where the linker put it, so its figure belongs to its offset in "
               "its 64-byte line in this build (results: code)";
    // The remaining text is for drawn runs only. It names the routines that have no copy, because
    // their figures still depend on where the linker put them and are not means over the offsets.
    const std::vector<std::string> as_built = routines_as_built(report.measurement);
    const std::string figure = report.options.estimator == Estimator::low ? "10th percentiles" : "medians";
    // The number of offsets is spelled out in the wording while their names come from the table,
    // so the two have to be kept in step.
    return "drawn every round: each contestant at its copy at one of " + listed(drawn_offset_names()) +
           " (its entry's offset modulo 16 kept), the same for every routine in a round, each offset in "
           "as many rounds; a figure is the mean of the four offsets' " +
           figure + "; as built (no copy of their code): " + (as_built.empty() ? "none" : listed(as_built));
}

json code_at_fields(const Report &report) {
    // In a run as built the list of offsets is an empty array, not null, so a reader can loop over
    // it without a test.
    const bool drawn = report.options.code_at == CodeAt::drawn;
    return {{result_key::code_at, drawn ? "drawn" : "built"},
            {"code_drawn_at", drawn ? json(drawn_offset_names()) : json::array()},
            {"code_as_built", routines_as_built(report.measurement)}};
}

// Where the counter's step is too coarse, nothing is ranked: routines
// whose figures differ by less than a step would be parted by its noise.
std::string ranked_by_text(const Report &report) {
    // The coarse case replaces the ranking rule altogether and tells the user the remedy: more
    // calls per sample spread one counter step over more calls, so each call's figure resolves
    // finer.
    const CounterResolution &resolution = report.resolution;
    if (!resolution.any_coarse())
        return rank_by_text(report.options.rank_by, report.options.estimator, report.options.code_at);
    return "nothing: the time-stamp counter steps by " + std::to_string(resolution.step) +
           " ticks, so with these calls per sample a figure resolves only " +
           formatted("%.2f", resolution.coarsest_ticks) + " ticks per call; give more --calls";
}

json placement_names(const RunSettings &options) {
    // If placements were not asked for, the array stays empty, and the key that holds it is still
    // written.
    json names = json::array();
    if (options.placements)
        for (const Placement &placement : placements())
            names.push_back(placement.name);
    return names;
}

// What the probes of one launch saw and chose; "fixed by --cpu" without.
std::string probe_text(const std::vector<ProcessorProbe> &probes, const std::vector<std::uint32_t> &rounds) {
    // The reason is given in place of a bare "none", since the later code takes the first probe
    // and needs at least one.
    if (probes.empty()) return "none: the processor was given with --cpu";
    const ProcessorProbe &first = probes.front();
    double quietest = 0, slowest = 0;
    // The figure called quietest is that of the chosen processor, not a minimum worked out here;
    // only the slowest is searched for. Processors to which the probe was not confined are passed
    // over, as a figure for them would not belong to that processor.
    for (const ProbedProcessor &probed : first.processors) {
        if (!probed.confined) continue;
        if (probed.processor == first.chosen) quietest = probed.reference_cycles();
        slowest = std::max(slowest, probed.reference_cycles());
    }
    std::string text = "processor " + std::to_string(first.chosen) + " the quietest of " +
                       std::to_string(first.processors.size()) + " (" + probe_reference_routine().name + " " +
                       formatted("%.1f", quietest) + " cycles a call, the slowest " +
                       formatted("%.1f", slowest) + ") in " + formatted("%.1f ms", 1000 * first.seconds);
    // The first probe made the opening choice and is told above; each later one is a move during
    // the run. The two vectors are parallel, so a second probe with round 120 that chose processor
    // 7 adds "; slow from round 120, moved to 7".
    for (std::size_t probe = 1; probe < probes.size(); ++probe)
        text += "; slow from round " + std::to_string(rounds[probe]) + ", moved to " +
                std::to_string(probes[probe].chosen);
    return text;
}

json probes_json(const std::vector<ProcessorProbe> &probes, const std::vector<std::uint32_t> &rounds) {
    json list = json::array();
    for (std::size_t probe = 0; probe < probes.size(); ++probe) {
        json processors = json::array();
        // Every processor is listed, including those the probe was not confined to; "probed" is
        // false for them, and their figures should be read with that in mind.
        for (const ProbedProcessor &probed : probes[probe].processors)
            processors.push_back({{"processor", probed.processor},
                                  {"probed", probed.confined},
                                  {"reference_ticks_per_call", probed.reference_ticks},
                                  {"reference_cycles_per_call", probed.reference_cycles()},
                                  {"ticks_per_cycle", probed.ticks_per_cycle},
                                  {"wide_adds_per_cycle", probed.wide_adds_per_cycle()}});
        list.push_back({{"before_round", rounds[probe]},
                        {"chosen", probes[probe].chosen},
                        {"seconds", probes[probe].seconds},
                        {"processors", processors}});
    }
    return list;
}

// The widest a cell moves between the quarters of the page its rounds'
// stack, or its text, were drawn in.
std::string layout_text(const Report &report) {
    const Measurement &measurement = report.measurement;
    if (measurement.layouts.empty()) return "none drawn";
    // The two maxima are searched separately, so the stack and the text may name different cells.
    // The dash stays if no cell moves at all.
    double widest_stack = 0, widest_text = 0;
    std::string stack_cell = "-", text_cell = "-";
    for (std::size_t routine = 0; routine < report.costs.size(); ++routine)
        for (std::size_t text = 0; text < report.costs[routine].size(); ++text) {
            const CellCost &cost = report.costs[routine][text];
            // A cell that was not timed has no samples to compare between the quarters, so it
            // takes no part.
            if (!cost.timed) continue;
            const LayoutSpread spread = layout_spread(measurement, cost, text);
            const std::string cell = std::string(measurement.routines[routine]->name) + " on " +
                                     in_quotes_shortened(report.options.texts[text].bytes, 20);
            // The strict comparison keeps the first of equal cells, and it is false for NaN, so an
            // undefined spread can never become the widest.
            if (spread.stack_percent > widest_stack) {
                widest_stack = spread.stack_percent;
                stack_cell = cell;
            }
            if (spread.text_percent > widest_text) {
                widest_text = spread.text_percent;
                text_cell = cell;
            }
        }
    return "stack and texts at offsets drawn every round; by the quarter of the page, rounds differ by up "
           "to " +
           formatted("%.2f%%", widest_stack) + " by the stack (" + stack_cell + "), " +
           formatted("%.2f%%", widest_text) + " by the text (" + text_cell + ")";
}

std::string launches_text(const Report &report) {
    const PooledLaunches *launches = report.launches;
    // A null pointer means a run in this process alone, and the text then warns that nothing was
    // averaged over launches.
    if (!launches) return "1, in this process: the figures hold for this launch's layout and processor only";
    const std::size_t count = launches->launches.size();
    std::size_t counted = 0;
    std::string left_out, slowed_out;
    for (std::size_t launch = 0; launch < count; ++launch) {
        // Each launch falls into exactly one of three groups: counted, left out as slowed by the
        // host, or left out for its level. The slowed list may be shorter than the launches, hence
        // the bounds test before it is read.
        if (!launches->levels.left_out[launch]) {
            ++counted;
        } else if (launch < launches->levels.slowed_out.size() && launches->levels.slowed_out[launch]) {
            slowed_out += (slowed_out.empty() ? "" : ", ") + std::to_string(launch + 1);
        } else {
            // Levels are relative to 1, so 1.12 prints as "12.0% above the others". Launches are
            // numbered from 1 for the reader, while the vectors count from 0.
            left_out += (left_out.empty() ? "" : ", ") + std::to_string(launch + 1) +
                        formatted(" (%.1f%% above the others)", 100 * (launches->levels.levels[launch] - 1));
        }
    }
    std::string text = std::to_string(count) +
                       " fresh processes, one after another; figure: the mean of the " +
                       std::to_string(counted) + " launches' own figures, " +
                       formatted("%.0f%%", 100 * interval_confidence) +
                       " t interval on their number less one degrees of freedom; ranked within the launches";
    // This speaks only of launches left out for their level; those the host slowed get a sentence
    // of their own, so "none far from the others" can stand beside a slowed one.
    text += left_out.empty() ? "; none far from the others"
                             : "; left out as far from the others (slow throughout): launch " + left_out;
    if (!slowed_out.empty()) text += "; left out as slowed by the host (core shared): launch " + slowed_out;
    return text;
}

// How the launches were chosen, and why.
std::string launch_plan_text(const LaunchPlan &plan, const PooledLaunches &launches) {
    std::string text;
    // Either the program planned the launches from a pilot or the user asked for a number. The
    // part about precision follows in both cases, because launches can be added for it either way.
    if (plan.planned) {
        text = "planned: a pilot of " + std::to_string(plan.pilot) + " launches of " +
               formatted("%.2f s", plan.pilot_seconds);
        if (plan.more > 0)
            text += ", then " + std::to_string(plan.more) + " of " + formatted("%.2f s", plan.more_seconds);
        // The advice compares the two spreads because longer launches only average out the noise
        // within a launch, whereas more launches average out both. With 1.2% between and 0.4%
        // within, the text says that launches buy most; if they are equal, it says longer ones
        // serve as well.
        if (!plan.worst.empty())
            text += "; in the pilot " + escaped(plan.worst) + "'s figure varied by " +
                    formatted("%.2f%%", plan.between_percent) + " between launches against " +
                    formatted("%.2f%%", plan.within_percent) + " within one (standard deviations), " +
                    (plan.between_percent > plan.within_percent ? "so launches buy most"
                                                                : "so longer launches serve as well");
        text += formatted("; a launch costs %.2f s to start", plan.start_seconds) +
                formatted(", starts may take %.0f%% of --time", 100 * launch_starts_share_of_time);
    } else {
        // Launches added for precision were not asked for, so they are taken off: 12 in all with 4
        // for precision reads "as asked: 8 launches".
        text = "as asked: " + std::to_string(launches.launches.size() - plan.for_precision) + " launches";
    }
    if (plan.precision_percent > 0) {
        // The time cap is mentioned only where the precision was not met; if it was met, the cap
        // no longer matters to the reader. The widest interval is given in both cases.
        text += formatted("; --precision %g%%: ", plan.precision_percent) +
                std::to_string(plan.for_precision) + " launches more, " +
                (plan.precision_met
                     ? std::string("met")
                     : std::string("NOT met") + (plan.time_cap_reached ? " by the time cap" : "")) +
                formatted(": the widest interval on the first text ±%.2f%%", plan.widest_percent) +
                (plan.widest.empty() ? "" : " (" + escaped(plan.widest) + ")");
    }
    return text;
}

nlohmann::json launch_plan_json(const LaunchPlan &plan) {
    // All keys are written whatever the plan was, so the pilot's numbers have a meaning only where
    // "planned" is true. The routine names are escaped just as they are in the text.
    return {{"launch_plan",
             {{"planned", plan.planned},
              {"pilot_launches", plan.pilot},
              {"pilot_seconds", plan.pilot_seconds},
              {"more_launches", plan.more},
              {"more_seconds", plan.more_seconds},
              {"start_seconds", plan.start_seconds},
              {"worst", escaped(plan.worst)},
              {"between_percent", plan.between_percent},
              {"within_percent", plan.within_percent},
              {"precision_percent", plan.precision_percent},
              {"precision_launches", plan.for_precision},
              {"precision_met", plan.precision_met},
              {"widest_percent", plan.widest_percent},
              {"widest", escaped(plan.widest)},
              {"time_cap_reached", plan.time_cap_reached}}}};
}

const char *kept_why_text(KeptWhy why) {
    // Any reason other than used-up reruns reads as lack of time, so a new reason needs its own
    // case both here and in the key below.
    return why == KeptWhy::reruns_used_up ? "reruns used up" : "no time left for a rerun";
}

const char *kept_why_key(KeptWhy why) {
    return why == KeptWhy::reruns_used_up ? "reruns_used_up" : "no_time_left";
}

// "launch 3 run again: its core was shared (3.1 wide adds a cycle against 3.9)"
// or "... (3.0 wide adds a cycle, below 3.3)" where no launch did better.
std::string slowed_text(const SlowedLaunch &slowed, const char *what) {
    // A launch can be judged by its share of the best or by a fixed floor, and the text quotes the
    // limit that it broke. With a share of 0.9 and a best of 3.9 the limit is 3.51, so 3.1 is
    // shown against 3.9; if the best were 3.2, the limit would be 2.88 and the floor is quoted
    // instead. Each alternative closes the bracket itself.
    const bool against_best = slowed.wide_adds_per_cycle < rerun_wide_adds_share * slowed.best;
    return "launch " + std::to_string(slowed.launch + 1) + " " + what + ": its core was shared (" +
           formatted("%.1f", slowed.wide_adds_per_cycle) + " wide adds a cycle" +
           (against_best ? formatted(" against %.1f)", slowed.best)
                         : formatted(", below %.1f)", least_wide_adds_per_cycle));
}

// The launches the host slowed: run again, or kept and why.
std::string reruns_text(const LaunchReruns &reruns, const PooledLaunches &launches) {
    std::string text;
    for (const SlowedLaunch &slowed : reruns.reruns)
        text += (text.empty() ? "" : "; ") + slowed_text(slowed, "run again");
    // There is a single reason for all kept launches, so it is repeated after each of them.
    for (const SlowedLaunch &slowed : reruns.kept)
        text += (text.empty() ? "" : "; ") + slowed_text(slowed, "kept though slowed") + ", " +
                kept_why_text(reruns.kept_why);
    // Only kept launches raise the flag, since their slowed figures are still in the report, while
    // a launch that was run again has been replaced.
    if (!reruns.kept.empty()) text += "; MACHINE BUSY";
    // With nothing to list, the text states both limits that the launches passed, so that "none"
    // can be checked against the wide adds in the launch lines.
    if (text.empty())
        text = "none: no launch slowed by the host (wide adds a cycle at least " +
               formatted("%.0f%%", 100 * rerun_wide_adds_share) + " of " +
               formatted("%.1f", judged_against(launches.wide_adds, launches.unshared_wide_adds)) +
               ", the best launch's or an unshared core's by the probes," +
               formatted(" and at least %.1f)", least_wide_adds_per_cycle);
    return text;
}

json slowed_json(const std::vector<SlowedLaunch> &launches) {
    json list = json::array();
    // Launches are numbered from 1 here too, so that the JSON and the text name the same one.
    for (const SlowedLaunch &slowed : launches)
        list.push_back({{"launch", slowed.launch + 1},
                        {"wide_adds_per_cycle", slowed.wide_adds_per_cycle},
                        {"best_wide_adds_per_cycle", slowed.best}});
    return list;
}

json reruns_json(const LaunchReruns &reruns) {
    // The reason is null where no launch was kept, because the stored value says nothing in that
    // case. The rule is written out with its limits, so a stored result explains itself even if
    // the constants change later.
    return {{"launch_reruns",
             {{"rule", formatted("wide adds per core cycle below %.0f%% of the best launch's or of an "
                                 "unshared core's by the processor probes",
                                 100 * rerun_wide_adds_share) +
                           formatted(", or below %.1f", least_wide_adds_per_cycle)},
              {"most_reruns", most_reruns},
              {"reruns", slowed_json(reruns.reruns)},
              {"kept_slowed", slowed_json(reruns.kept)},
              {"kept_why", reruns.kept.empty() ? json(nullptr) : json(kept_why_key(reruns.kept_why))}}}};
}

// What the launches' levels move with: each circumstance and its fit.
std::string levels_explained_text(const LevelsExplained &explained) {
    // The spread is a fraction, so 0.0123 reads "1.23%".
    const std::string apart = formatted("%.2f%%", 100 * explained.spread);
    if (explained.nothing_to_explain())
        return "levels within " + apart + " of each other: nothing to explain";
    std::string text = "levels " + apart + " apart (max - min); they move with";
    const char *separator = " ";
    for (const FactorFit &fit : explained.fits) {
        // A correlation can be undefined, for instance where a circumstance was the same in every
        // launch; it is then named without a number, since NaN would tell the reader nothing.
        text += separator + fit.name +
                (std::isnan(fit.correlation) ? std::string(" (not told)")
                                             : formatted(" (r = %+.2f)", fit.correlation));
        separator = ", ";
    }
    return text;
}

json levels_explained_json(const LevelsExplained &explained) {
    // The fits are written even where the text says there is nothing to explain; the flag beside
    // them tells a reader not to lean on them.
    json fits = json::array();
    for (const FactorFit &fit : explained.fits)
        fits.push_back({{"factor", fit.name}, {"correlation", finite_or_null(fit.correlation)}});
    return {
        {"spread", explained.spread}, {"nothing_to_explain", explained.nothing_to_explain()}, {"fits", fits}};
}

// One line per launch: where it ran and how it went.
std::string launch_text(const Report &report, std::size_t launch) {
    // Call this only for a pooled report: the pointer is followed without a test, and the index
    // must be below the number of launches. Processors, levels and probes need an entry for each
    // launch, while the wide adds and slowed flags may be shorter and are tested first.
    const PooledLaunches &launches = *report.launches;
    const LaunchAnalysis &analysis = launches.launches[launch];
    const Busyness &busy = analysis.busyness;
    const std::size_t rounds = busy.busy.size();
    // The busy share is given as 0 for a launch without rounds, which keeps the division from
    // running on zero.
    std::string text = "processor " + std::to_string(launches.processors[launch]) + ", level " +
                       formatted("%.3f", launches.levels.levels[launch]) + ", calibration " +
                       formatted("%.4f", analysis.calibration.summary.median) + ", " +
                       std::to_string(rounds) + " rounds, " +
                       formatted("%.0f%%", rounds ? 100.0 * busy.busy_rounds / rounds : 0.0) + " busy";
    if (analysis.extra_seconds > 0)
        text += formatted(", went on %.1f s for quiet rounds", analysis.extra_seconds) +
                (busy.too_few_quiet ? " to the limit" : "");
    // Three cases are told apart: no entry, which says nothing; a positive rate, which is printed;
    // and zero or less, which marks a launch with too few rounds to be judged.
    if (launch < launches.wide_adds.size())
        text += launches.wide_adds[launch] > 0
                    ? formatted(", wide adds %.2f a cycle", launches.wide_adds[launch])
                    : ", wide adds not judged (under " + std::to_string(least_judged_rounds) + " rounds)";
    if (busy.machine_work.known())
        text += formatted(", others %.1f processors busy", busy.machine_work.others_busy());
    if (busy.machine_busy()) text += ", MACHINE BUSY";
    if (launch < launches.slowed.size() && launches.slowed[launch]) text += "; SLOWED BY THE HOST";
    if (launches.levels.left_out[launch]) text += "; LEFT OUT";
    if (!launches.probes[launch].empty())
        text += "; probe: " + probe_text(launches.probes[launch], launches.probe_rounds[launch]);
    return text;
}

json launch_fields(const Report &report) {
    const PooledLaunches *launches = report.launches;
    // A run in one process keeps the same keys, with a count of 1 and an empty list, so a reader
    // needs no special case to find them.
    if (!launches)
        return {
            {result_key::launches, {{result_key::launch_count, 1}, {result_key::per_launch, json::array()}}}};
    json per_launch = json::array();
    std::size_t counted = 0;
    for (std::size_t launch = 0; launch < launches->launches.size(); ++launch) {
        const LaunchAnalysis &analysis = launches->launches[launch];
        const Busyness &busy = analysis.busyness;
        // Adds 1 for each launch that is not left out; the total is the number of launches that
        // the pooled figures average over.
        counted += !launches->levels.left_out[launch];
        const std::size_t first = launches->first_round[launch];
        // Each row mirrors the line that launch_text writes for the same launch. The explicit
        // conversion to bool makes the left-out mark a JSON true or false whatever type the vector
        // stores, and figures that were not judged or not known become null instead of a
        // misleading 0.
        per_launch.push_back(
            {{"launch", launch + 1},
             {result_key::processor, launches->processors[launch]},
             {result_key::level, launches->levels.levels[launch]},
             {result_key::left_out, bool(launches->levels.left_out[launch])},
             {result_key::ticks_per_cycle, analysis.calibration.summary.median},
             {"first_round", first},
             {"rounds", busy.busy.size()},
             {"busy_rounds", busy.busy_rounds},
             {result_key::machine_busy, busy.machine_busy()},
             {"extra_seconds", analysis.extra_seconds},
             {"too_few_quiet", busy.too_few_quiet},
             {"other_processors_busy",
              busy.machine_work.known() ? json(busy.machine_work.others_busy()) : json(nullptr)},
             {"wide_adds_per_cycle", launch < launches->wide_adds.size() && launches->wide_adds[launch] > 0
                                         ? json(launches->wide_adds[launch])
                                         : json(nullptr)},
             {result_key::slowed_by_host, launch < launches->slowed.size() && launches->slowed[launch]},
             {"probes", probes_json(launches->probes[launch], launches->probe_rounds[launch])}});
    }
    // The method and the rule for leaving launches out are stored as sentences beside the numbers.
    // The rule has two limits joined by "and": a level must pass both, so neither a tiny excess
    // among very even launches nor a large one among scattered launches is enough alone.
    return {
        {result_key::launches,
         {{result_key::launch_count, launches->launches.size()},
          {"counted", counted},
          {"method",
           "mean of the launches' own figures; t interval on launches - 1 degrees of freedom; pairs "
           "ranked on their differences within the launches"},
          {"left_out_rule", formatted("level above the median level by more than %.0f%% and by more than ",
                                      100 * slow_launch_least_excess) +
                                formatted("%.0f scaled MADs of the levels", slow_launch_mads)},
          {result_key::per_launch, per_launch}}}};
}

// "AuthenticAMD family 19h model 01h", as CPUID gives them (a hypervisor's
// word, on a virtual machine).
std::string processor_identity(const ProcessorFacts &processor) {
    // The longest text fits: 17 fixed characters, at most 8 hex digits for each of the two numbers
    // and the closing zero make 34. Family 25 and model 1 print as "family 19h model 01h".
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, " family %02Xh model %02Xh",
                  static_cast<unsigned>(processor.family), static_cast<unsigned>(processor.model));
    return (processor.vendor.empty() ? std::string("(no vendor)") : escaped(processor.vendor)) + numbers;
}

std::string dispatch_width_text(const ProcessorFacts &processor) {
    const std::optional<DispatchWidth> width = dispatch_width(processor);
    // The identity is printed even where the width is unknown, since it is what an entry in the
    // table would have to match.
    if (!width) return "unknown (" + processor_identity(processor) + ": not in hexlab's table)";
    return std::to_string(width->per_cycle) + " " + width->unit + " per cycle (" +
           processor_identity(processor) + ": " + width->design + "; from " + width->source + ")";
}

json dispatch_width_fields(const ProcessorFacts &processor) {
    // An unknown processor gets the same four keys with null in each, so the shape of the object
    // does not depend on the table.
    const std::optional<DispatchWidth> width = dispatch_width(processor);
    return {
        {"processor_vendor", escaped(processor.vendor)},
        {"processor_family", processor.family},
        {"processor_model", processor.model},
        {"dispatch_width",
         width ? json{{"per_cycle", width->per_cycle},
                      {"unit", width->unit},
                      {"design", width->design},
                      {"source", width->source}}
               : json{{"per_cycle", nullptr}, {"unit", nullptr}, {"design", nullptr}, {"source", nullptr}}}};
}

using Facts = std::vector<HeaderFact>;

// The processor, the machine and when.
void add_machine_facts(Facts &facts, const Report &report) {
    const RunFacts &run = report.facts;
    const ProcessorFacts &processor = run.processor;
    // The placeholder for a missing brand appears in the text only; the JSON keeps the empty
    // string, so that a program cannot take the placeholder for a name. The host is treated the
    // same way.
    facts.push_back({"processor",
                     "processor",
                     processor.brand.empty() ? "(no brand text)" : escaped(processor.brand),
                     {{result_key::processor, escaped(processor.brand)}}});
    facts.push_back({"dispatch width", "dispatch_width", dispatch_width_text(processor),
                     dispatch_width_fields(processor)});
    facts.push_back({"host",
                     "host",
                     run.host.empty() ? "(unknown)" : escaped(run.host),
                     {{result_key::host, escaped(run.host)}}});
    facts.push_back({"date", "date", run.date, {{"date", run.date}}});
}

// The counter, and what the system let the run do about the timings.
void add_timing_facts(Facts &facts, const Report &report) {
    const RunFacts &run = report.facts;
    const ProcessorFacts &processor = run.processor;
    facts.push_back({"TSC rate",
                     "tsc_rate",
                     tsc_rate_text(run.tsc_ticks_per_second),
                     {{"tsc_ticks_per_second", run.tsc_ticks_per_second}}});
    facts.push_back({"invariant TSC",
                     "invariant_tsc",
                     yes_no(processor.invariant_tsc),
                     {{"invariant_tsc", processor.invariant_tsc}}});
    facts.push_back({"hypervisor",
                     "hypervisor",
                     hypervisor_text(processor),
                     {{"hypervisor", processor.hypervisor},
                      {"hypervisor_vendor", escaped(processor.hypervisor_vendor)}}});
    // The text may list one processor per launch, whereas this field holds the run's single
    // processor index, or null where the run could not be confined.
    facts.push_back({"confined to",
                     "confined_to",
                     confinement_text(report),
                     {{"confined_processor", run.confined ? json(run.processor_index) : json(nullptr)}}});
    facts.push_back({"priority",
                     "priority",
                     run.priority_raised ? "raised" : "not raised (not permitted)",
                     {{"priority_raised", run.priority_raised}}});
    facts.push_back({"serialisation",
                     "serialisation",
                     serialisation_text(run.rdtscp_used),
                     {{"serialisation", serialisation_text(run.rdtscp_used)}, {"rdtscp", processor.rdtscp}}});
    // Worked out once, so that the sentence and the number in the JSON describe the same set of
    // states.
    const std::uint32_t cleared = vector_states_to_clear(processor);
    facts.push_back({"vector state",
                     "vector_state",
                     vector_state_text(cleared),
                     {{"vector_state", vector_state_text(cleared)}, {"cleared_vector_states", cleared}}});
    const FrequencyScaling &scaling = run.frequency_scaling;
    // An empty governor or boost setting becomes null, which tells "not reported" apart from a
    // setting that has a value.
    facts.push_back({"frequency scaling",
                     "frequency_scaling",
                     scaling.text,
                     {{"frequency_scaling",
                       {{"known", scaling.known},
                        {"governor", scaling.governor.empty() ? json(nullptr) : json(scaling.governor)},
                        {"boost", scaling.boost.empty() ? json(nullptr) : json(scaling.boost)},
                        {"can_move_figures", scaling.can_move}}}}});
}

// How the rounds were sampled and how their figures were taken.
void add_sampling_facts(Facts &facts, const Report &report) {
    const RunSettings &options = report.options;
    facts.push_back({"calibration", "calibration", calibration_text(report.calibration, report.busyness),
                     calibration_fields(report)});
    // Settings that exclude each other are written as a pair with one side null. With 500 calls
    // asked for, the calls are 500 and the microseconds per sample null; without a number of calls
    // it is the other way round. The time budget is likewise null where a number of samples was
    // given.
    facts.push_back(
        {"samples",
         "samples",
         sampling_text(report),
         {{"samples", report.measurement.chain.size()},
          {"warmup_rounds", options.warmup_rounds},
          {result_key::calls_per_sample, options.calls > 0 ? json(options.calls) : json(nullptr)},
          {"time_budget_seconds", options.samples > 0 ? json(nullptr) : json(options.seconds)},
          {"seconds", report.measurement.seconds},
          {"sample_microseconds", options.calls > 0 ? json(nullptr) : json(options.sample_microseconds)},
          {"ticks_per_microsecond", report.measurement.ticks_per_microsecond},
          {"seed", options.seed}}});
    facts.push_back({"busy rounds", "busy_rounds", busy_text(report), busy_fields(report)});
    facts.push_back(
        {"other work", "other_work", other_work_text(report.busyness), other_work_fields(report.busyness)});
    // The count goes out together with the limit that produced it, since the number alone cannot
    // be compared between runs with different limits.
    facts.push_back({"outliers",
                     "outliers",
                     outliers_text(report),
                     {{"outliers", all_outliers(report)}, {"outlier_rule_mads", outlier_mads}}});
    facts.push_back({"estimator",
                     "estimator",
                     estimator_text(options.estimator),
                     {{result_key::estimator, estimator_name(options.estimator)},
                      {"estimator_quantile", estimator_quantile(options.estimator)},
                      {"confidence", interval_confidence}}});
}

// Where the code, the stack and the texts lay, and what ranks the routines.
void add_placement_facts(Facts &facts, const Report &report) {
    const RunSettings &options = report.options;
    facts.push_back({"code at", "code_at", code_at_text(report), code_at_fields(report)});
    facts.push_back(
        {"placements", "placements", placements_text(options), {{"placements", placement_names(options)}}});
    // The chosen way of ranking is recorded even where the counter was too coarse for it; the flag
    // beside it says that the ranking was not done.
    facts.push_back({"ranked by",
                     "ranked_by",
                     ranked_by_text(report),
                     {{"rank_by", options.rank_by == RankBy::placements ? "placements" : "built"},
                      {"counter_step_ticks", report.resolution.step},
                      {"too_coarse_to_rank", report.resolution.any_coarse()}}});
    facts.push_back({"layout",
                     "layout",
                     layout_text(report),
                     {{"layout_draws",
                       {{"stack_offset_step", stack_offset_step}, {"text_offset_step", text_offset_step}}}}});
}

// The launches: their plan and reruns, or the one process's probe; then a
// line per launch and what their levels move with.
void add_launch_facts(Facts &facts, const Report &report) {
    facts.push_back({"launches", "launches", launches_text(report), launch_fields(report)});
    // Without pooled launches the probes belong to the one measurement, and the rest of the
    // function, which follows the launches pointer, must not be reached.
    if (!report.launches) {
        const Measurement &measurement = report.measurement;
        facts.push_back({"processor probe",
                         "processor_probe",
                         probe_text(measurement.probes, measurement.probe_rounds),
                         {{"processor_probes", probes_json(measurement.probes, measurement.probe_rounds)}}});
        return;
    }
    const PooledLaunches &launches = *report.launches;
    // The plan may be missing even for pooled launches, and the reruns are stored inside it, so
    // both facts depend on the same test.
    if (report.launch_plan) {
        facts.push_back({"launch plan", "launch_plan", launch_plan_text(*report.launch_plan, launches),
                         launch_plan_json(*report.launch_plan)});
        facts.push_back({"launch reruns", "launch_reruns", reruns_text(report.launch_plan->reruns, launches),
                         reruns_json(report.launch_plan->reruns)});
    }
    // These facts carry an empty JSON object because launch_fields already holds the same details
    // in its list per launch. The number from 1 is part of the key, so each line has a key of its
    // own.
    for (std::size_t launch = 0; launch < launches.launches.size(); ++launch)
        facts.push_back({"launch " + std::to_string(launch + 1), "launch_" + std::to_string(launch + 1),
                         launch_text(report, launch), json::object()});
    facts.push_back({"launch levels",
                     "launch_levels",
                     levels_explained_text(launches.levels_explained),
                     {{"launch_levels", levels_explained_json(launches.levels_explained)}}});
}

// What was timed beside the lab's routines, and how.
void add_routine_facts(Facts &facts, const Report &report) {
    const RunSettings &options = report.options;
    const Measurement &measurement = report.measurement;
    // Facts about options that were not used are left out altogether, so a reader of the list must
    // look for a key and not count on its position. The mode is the one fact here that is added in
    // every run.
    if (!options.relative_to.empty())
        facts.push_back({"relative to",
                         "relative_to",
                         escaped(options.relative_to) +
                             ": each routine's median per-round ratio to it, 95% interval from batch medians",
                         {{"relative_to", escaped(options.relative_to)}}});
    if (!measurement.own_routines.empty())
        facts.push_back({"routines of your own", "routines_of_your_own", own_routines_text(measurement),
                         own_routines_fields(measurement)});
    facts.push_back({"mode", "mode", mode_text(options.mode), {{"mode", timing_mode_name(options.mode)}}});
    if (!measurement.limits.empty())
        facts.push_back({"limit baselines",
                         "limit_baselines",
                         limits_text(measurement.limits),
                         {{"limit_baselines", limits_json(measurement.limits)}}});
}

} // namespace

std::vector<HeaderFact> header_facts(const Report &report) {
    // The order of these calls is the order of the facts in the list. The adders do not depend on
    // one another, so moving one changes only where its facts appear.
    Facts facts;
    add_machine_facts(facts, report);
    add_timing_facts(facts, report);
    add_sampling_facts(facts, report);
    add_placement_facts(facts, report);
    add_launch_facts(facts, report);
    add_routine_facts(facts, report);
    return facts;
}
