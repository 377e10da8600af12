/*
 * Builds one JSON document of the whole report: the header, the texts, the null routine's samples,
 * the rounds' layout and a result per routine and text. For each result, cell_json creates the
 * object and the add_ functions then put in what the run has. Costs are written in ticks and,
 * where the calibration has samples, again in cycles, divided by its median. A value that is
 * missing either becomes null or has its key left out, so a reader must allow for both.
 */
#include "hexlab/analysis/layout_figures.h"
#include "hexlab/measure/code_identity.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

// The cell's figure and its interval over launches, which compare judges;
// ci_exact as the table shows it: false where the samples' own interval is
// too short or narrower than the counter's step.
nlohmann::json summary_json(const CellCost &cost, double scale) {
    // `scale` is the number of ticks in one unit of the output: 1 for ticks, the median ticks per
    // cycle for cycles. At 1.25, an estimate of 50 becomes 40 and a standard error of 0.5 becomes
    // 0.4. The percentage, the degrees of freedom and the flags have no such unit and are not
    // divided.
    const Summary &summary = cost.ticks;
    const Figure &figure = cost.figure;
    const Interval estimate = figure.interval();
    // The bounds are written whatever ci_exact says, so a reader has to look at that flag before
    // showing them.
    return {
        {result_key::estimate, estimate.estimate / scale},
        {result_key::ci_low, estimate.low / scale},
        {result_key::ci_high, estimate.high / scale},
        {"ci_exact", cost.interval_shown()},
        {result_key::standard_error, figure.standard_error / scale},
        {result_key::degrees_of_freedom, figure.degrees_of_freedom},
        {result_key::median, summary.median / scale},
        {"min", summary.minimum / scale},
        {"max", summary.maximum / scale},
        {"err_percent", std::isfinite(summary.err_percent) ? nlohmann::json(summary.err_percent) : nullptr},
        {result_key::unstable, summary.unstable}};
}

// Whether the kept rounds' samples were bimodal, and what of them counts.
nlohmann::json modes_json(const CellCost &cost) {
    // The slow mode's share is null unless the samples were bimodal. The host is named as the
    // cause only when a quiet mode was found as well, so host_explained alone does not make that
    // field true.
    return {{result_key::bimodal, cost.modes.bimodal},
            {result_key::quiet_mode_found, cost.modes.quiet_found},
            {result_key::launches_without_quiet_mode, cost.launches_without_quiet_mode},
            {"slow_mode_left_out", cost.mode_left_out},
            {"slow_mode_percent", cost.modes.bimodal ? nlohmann::json(cost.modes.slow_percent) : nullptr},
            {"slow_mode_by_host", cost.modes.bimodal && cost.modes.quiet_found && cost.modes.host_explained}};
}

// Which code: its hash (null where its end is not known), size and where its entry sat.
nlohmann::json code_json(const CodeIdentity &code) {
    using nlohmann::json;
    // An empty hash stands for code whose end is not known. The size then has no meaning either
    // and becomes null with it, while the offsets depend on the entry alone and are still written.
    return {{result_key::hash, code.hash.empty() ? json(nullptr) : json(code.hash)},
            {"size", code.hash.empty() ? json(nullptr) : json(code.code_size)},
            {result_key::page_offset, code.page_offset},
            {"line_offset", code.line_offset()}};
}

CodeIdentity routine_code(const Measurement &measurement, std::size_t routine) {
    return code_identity(*measurement.routines[routine], measurement.own_routines);
}

// A copy holds its original's bytes (copied when placed; its memory is
// gone by the time the writers run), at its own offset.
CodeIdentity placed_code(const Measurement &measurement, const PlacedCopy &placed) {
    // Takes hash and size from the original, which is still there to be read, and replaces the
    // page offset alone. The copy's own memory must not be touched here.
    CodeIdentity code = routine_code(measurement, placed.routine);
    code.page_offset = placed.page_offset;
    return code;
}

nlohmann::json optional_json(const std::optional<double> &value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Every placed copy of the routine on the text, with its samples, and the
// figures over them; empty for a routine without copies.
void add_placements(nlohmann::json &result, const Report &report, std::size_t routine, std::size_t text) {
    using nlohmann::json;
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    // Collected apart from the result, so that a routine without copies gets no "placements" key
    // instead of an empty list.
    json copies = json::array();
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        // One index serves measurement.copies, measurement.placed_cells and report.placed_costs,
        // so the three must stay in the same order. It runs over the copies of all routines, and
        // the next line passes over the others'.
        const PlacedCopy &placed = measurement.copies[copy];
        if (placed.routine != routine) continue;
        const PlacedCell &cell = measurement.placed_cells[copy][text];
        const CellCost &cost = report.placed_costs[copy][text];
        json entry = {{"placement", placements()[placed.placement].name},
                      {"code_offset", placed.page_offset},
                      {result_key::code, code_json(placed_code(measurement, placed))},
                      {"check", check_name(cell.wrong() ? Check::wrong : Check::ok)},
                      {"failure", cell.wrong() ? json(cell.failure) : json(nullptr)},
                      {"raw_ticks", cell.ticks},
                      {"calls", cell.calls},
                      {"net_ticks_per_call", cost.ticks_per_call},
                      {"kept", cost.kept},
                      {"outliers", cost.outliers},
                      {"busy_left_out", cost.busy_left_out},
                      {"modes", modes_json(cost)}};
        // A copy that was not timed keeps its raw samples in the entry but gets no summary.
        if (cost.timed) {
            entry["ticks_per_call"] = summary_json(cost, 1);
            // Without calibration samples there is no median to divide by, so the cycles are left
            // out and the ticks stand alone.
            if (!calibration.ticks_per_cycle.empty())
                entry["cycles_per_call"] = summary_json(cost, calibration.summary.median);
        }
        copies.push_back(std::move(entry));
    }
    if (copies.empty()) return;
    result["placements"] = copies;
    const PlacementFigures &figures = report.placements[routine][text];
    // Copies may be listed though none was timed; their figures would then have no samples behind
    // them, so the result stops at the list.
    if (figures.timed == 0) return;
    // Makes the same object for ticks and for cycles. The spread is a percentage and does not
    // change with the scale.
    const auto over = [&figures](double scale) {
        return json{{"min", figures.minimum / scale},
                    {"median", figures.median / scale},
                    {"max", figures.maximum / scale},
                    {result_key::spread_percent,
                     std::isfinite(figures.spread_percent) ? json(figures.spread_percent) : json(nullptr)}};
    };
    // The double braces make an object with one member, to which the next statement adds the
    // cycles. This line assigns the whole object, so it has to come first.
    result[result_key::over_placements] = {{result_key::ticks_per_call, over(1)}};
    if (!calibration.ticks_per_cycle.empty())
        result[result_key::over_placements][result_key::cycles_per_call] = over(calibration.summary.median);
}

// A cell's figure in each launch, in core cycles, and the spreads within
// and between the launches.
nlohmann::json launches_json(const LaunchFigure &figure) {
    nlohmann::json figures = nlohmann::json::array();
    // A launch without a finite figure is written as null and not skipped, so that a place in the
    // list still tells the launch.
    for (double value : figure.launch_figures)
        figures.push_back(std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr));
    nlohmann::json states = nlohmann::json::array();
    for (const LaunchState &state : figure.states)
        states.push_back({{"cycles_per_call", state.figure}, {"launches", state.launches}});
    return {{"cycles_per_call", figures},
            {"counted", figure.launches_counted},
            {"states", states},
            {"within_percent", figure.within_percent},
            {"between_percent", figure.between_percent}};
}

// Where each kept round's stack and texts lay within their pages.
nlohmann::json layout_json(const Measurement &measurement) {
    nlohmann::json rounds = nlohmann::json::array();
    for (std::size_t round = 0; round < measurement.layouts.size(); ++round) {
        const RoundLayout &layout = measurement.layouts[round];
        nlohmann::json entry = {{"stack_offset", layout.stack_offset}, {"text_offsets", layout.text_offsets}};
        // The lists of processors, reference ticks and code placements may be shorter than the
        // list of layouts, or empty. Each is checked by itself, and a round gets only the fields
        // its run recorded.
        if (round < measurement.round_processors.size())
            entry["processor"] = measurement.round_processors[round];
        if (round < measurement.round_reference_ticks.size())
            entry["reference_ticks_per_call"] = measurement.round_reference_ticks[round];
        if (round < measurement.code_placements.size())
            entry["code_placement"] = placements()[measurement.code_placements[round]].name;
        rounds.push_back(std::move(entry));
    }
    return {{"page", layout_page},
            {"stack_offset_step", stack_offset_step},
            {"text_offset_step", text_offset_step},
            {"rounds", rounds}};
}

nlohmann::json header_json(const Report &report) {
    // Starts as an object so that a report without facts gives {} and not null. update() merges
    // the facts into one flat object, where a later fact replaces an earlier one with the same
    // key; their fields therefore need distinct names.
    nlohmann::json header = nlohmann::json::object();
    for (const HeaderFact &fact : header_facts(report))
        header.update(fact.fields);
    return header;
}

nlohmann::json texts_json(const std::vector<LabText> &texts) {
    nlohmann::json list = nlohmann::json::array();
    // The escaped text is for reading and for matching with the results, which name their text the
    // same way; the hex form is made from the raw bytes. The length is the visible one and can
    // differ from the number of bytes.
    for (const LabText &text : texts)
        list.push_back({{"text", escaped(text.bytes)},
                        {"hex", hex_of(text.bytes)},
                        {"length", visible_length(text.bytes)}});
    return list;
}

// The null routine's samples on each text, and the short loop's where it ran.
nlohmann::json null_routine_json(const Report &report) {
    const Measurement &measurement = report.measurement;
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t text = 0; text < report.options.texts.size(); ++text) {
        nlohmann::json null = {{"text", escaped(report.options.texts[text].bytes)},
                               {"calls", measurement.null_calls[text]},
                               {"ticks", measurement.null_ticks[text]}};
        // The short loop's list may stop before this text or hold no samples for it. Both keys are
        // then left out, so their presence tells that the loop ran.
        if (text < measurement.null_short_ticks.size() && !measurement.null_short_ticks[text].empty()) {
            null["short_calls"] = measurement.null_short_calls[text];
            null["short_ticks"] = measurement.null_short_ticks[text];
        }
        list.push_back(std::move(null));
    }
    return list;
}

// A cell's check, samples and figures, as measured and analysed.
nlohmann::json cell_json(const Report &report, std::size_t routine, std::size_t text) {
    using nlohmann::json;
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    // May be empty for a routine without a reference, whose family is then null.
    const auto &reference = measurement.references[routine];
    const Cell &cell = measurement.cells[routine][text];
    const CellCost &cost = report.costs[routine][text];
    // These keys are present in every result, with null where a value is missing; summaries follow
    // below for a timed cell only. The net ticks, the kept flags and the raw samples are lists
    // over the rounds, so they can be read side by side.
    json result = {
        {result_key::routine, measurement.routines[routine]->name},
        {"family", reference ? json(reference->family) : json(nullptr)},
        {result_key::text, escaped(report.options.texts[text].bytes)},
        {result_key::check, check_name(cell.check())},
        {"value", cell.value},
        {"expected", cell.expected ? json(*cell.expected) : json(nullptr)},
        {"failure", cell.failure.empty() ? json(nullptr) : json(cell.failure)},
        {"raw_ticks", cell.ticks},
        {"calls", cell.calls},
        {result_key::net_ticks_per_call, cost.ticks_per_call},
        {"code_offset", page_offset_of(measurement.routines[routine]->routine)},
        {result_key::code, code_json(routine_code(measurement, routine))},
        {result_key::code_at,
         routine < measurement.drawn.size() && measurement.drawn[routine] ? "drawn" : "built"},
        {result_key::kept, cost.kept},
        {"outliers", cost.outliers},
        {"busy_left_out", cost.busy_left_out},
        {result_key::few_quiet_rounds, cost.few_quiet},
        {result_key::modes, modes_json(cost)},
        {"instructions_per_call", cell.instructions ? json(*cell.instructions) : json(nullptr)},
        {"instructions_per_cycle", optional_json(report.instructions_per_cycle[routine][text])},
    };
    // The same rule as for the placed copies: ticks for a timed cell, and cycles as well if the
    // calibration has samples.
    if (cost.timed) {
        result[result_key::ticks_per_call] = summary_json(cost, 1);
        if (!calibration.ticks_per_cycle.empty())
            result[result_key::cycles_per_call] = summary_json(cost, calibration.summary.median);
    }
    return result;
}

// With --relative-to: the ratio to the reference, or why there is none.
void add_relative(nlohmann::json &result, const Report &report, std::size_t routine, std::size_t text) {
    if (report.relative.empty()) return;
    const Figure &ratio = report.relative[routine][text];
    // Tells a timed cell without a ratio from one that was not timed: the first gets a null ratio
    // with the reason, the second no "relative" key at all. The test below asks for samples, so
    // the two branches exclude each other.
    if (report.costs[routine][text].timed && ratio.samples == 0)
        result["relative"] = {{"to", report.options.relative_to},
                              {"ratio", nullptr},
                              {"why", "the net cost of the reference is not clearly above one cycle"}};
    if (ratio.samples > 0)
        result["relative"] = {{"to", report.options.relative_to},
                              {"ratio", ratio.value},
                              {result_key::ci_low, ratio.low},
                              {result_key::ci_high, ratio.high},
                              {result_key::standard_error, ratio.standard_error},
                              {result_key::degrees_of_freedom, ratio.degrees_of_freedom},
                              {"rounds", ratio.samples}};
}

void add_distance_to_limit(nlohmann::json &result, const Report &report, std::size_t routine,
                           std::size_t text) {
    // The limits may cover fewer routines than the measurement, so the index is checked before
    // use.
    if (routine >= report.limits.size()) return;
    const LimitDistance &distance = report.limits[routine][text];
    const Figure &ratio = distance.ratio;
    // Must come before the next statement, which dereferences the limit to find its name.
    if (!distance.limit) return;
    const std::string &limit = report.measurement.routines[*distance.limit]->name;
    if (distance.limit_near_zero) {
        // No factor over a figure under one cycle: the difference instead.
        const Calibration &calibration = report.calibration;
        // The ratio and its bounds stay as null keys, so both forms of "to_the_limit" can be read
        // alike. The difference is given in ticks and, with a usable calibration, in cycles: 5
        // ticks more at 1.25 ticks per cycle are 4 cycles more.
        result["to_the_limit"] = {
            {"limit", limit},
            {"ratio", nullptr},
            {result_key::ci_low, nullptr},
            {result_key::ci_high, nullptr},
            {"rounds", 0},
            {"ticks_more", distance.ticks_more},
            {"cycles_more", calibration.usable()
                                ? nlohmann::json(distance.ticks_more / calibration.summary.median)
                                : nlohmann::json(nullptr)}};
        return;
    }
    // Tested after the near-zero case, which has its own form and does not need ratio samples.
    // Without samples here the key is left out.
    if (ratio.samples == 0) return;
    result["to_the_limit"] = {{"limit", limit},
                              {"ratio", ratio.value},
                              {result_key::ci_low, ratio.low},
                              {result_key::ci_high, ratio.high},
                              {"rounds", ratio.samples}};
}

// The cell's figure per launch, and the launch of each round, from 0, for
// compare's intervals over launches.
void add_launches(nlohmann::json &result, const Report &report, std::size_t routine, std::size_t text) {
    if (!report.launches) return;
    result[result_key::launches] = launches_json(report.launches->figures[routine][text]);
    std::vector<std::size_t> launch_of_round;
    // Needs to ascend from 0. For starts 0, 10 and 20, upper_bound finds place 2 for round 10, and
    // one less gives launch 1. A round before the first start would make the subtraction go below
    // zero.
    const auto &first = report.launches->first_round;
    for (std::size_t round = 0; round < report.costs[routine][text].ticks_per_call.size(); ++round)
        launch_of_round.push_back(
            static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), round) - first.begin()) -
            1);
    // As long as the cell's list of net ticks, so that a reader can pair each sample with its
    // launch by index.
    result[result_key::launch] = launch_of_round;
}

void add_layout_spread(nlohmann::json &result, const Report &report, std::size_t routine, std::size_t text) {
    const CellCost &cost = report.costs[routine][text];
    if (!cost.timed) return;
    // Worked out here from the measurement's layouts and this cell's cost, not read from the
    // report. A spread that is not finite becomes null, while a cell that was not timed has no
    // such key.
    const LayoutSpread spread = layout_spread(report.measurement, cost, text);
    const auto finite = [](double value) {
        return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
    };
    result["layout_spread_percent"] = {{"stack", finite(spread.stack_percent)},
                                       {"text", finite(spread.text_percent)}};
}

void add_rank(nlohmann::json &result, const Report &report, std::size_t routine, std::size_t text) {
    // The rankings may cover fewer texts than the run; an empty list then takes their place and no
    // rank is written. A routine missing from its text's ranking has no "rank" key either. The
    // conditional yields a temporary list, which the loop keeps alive until it ends.
    for (const Ranked &ranked : report.rankings.size() > text ? report.rankings[text] : std::vector<Ranked>{})
        if (ranked.contestant == routine) result["rank"] = ranked.rank;
}

nlohmann::json result_json(const Report &report, std::size_t routine, std::size_t text) {
    // Has to come first, as it creates the object the others add to. Each of the others writes
    // keys of its own, so their order among themselves does not matter.
    nlohmann::json result = cell_json(report, routine, text);
    add_relative(result, report, routine, text);
    add_distance_to_limit(result, report, routine, text);
    add_placements(result, report, routine, text);
    add_launches(result, report, routine, text);
    add_layout_spread(result, report, routine, text);
    add_rank(result, report, routine, text);
    return result;
}

// A result per routine and text, routine by routine.
nlohmann::json results_json(const Report &report) {
    // The text changes fastest: with 3 texts, the result of routine 2 on text 1 is number 2 * 3 +
    // 1 = 7, counted from 0.
    nlohmann::json results = nlohmann::json::array();
    for (std::size_t routine = 0; routine < report.measurement.routines.size(); ++routine)
        for (std::size_t text = 0; text < report.options.texts.size(); ++text)
            results.push_back(result_json(report, routine, text));
    return results;
}

} // namespace

std::string json_text(const Report &report) {
    const nlohmann::json document = {{result_key::program, "hexlab"},
                                     {result_key::schema_version, json_schema_version},
                                     {result_key::header, header_json(report)},
                                     {"texts", texts_json(report.options.texts)},
                                     {"null_routine", null_routine_json(report)},
                                     {"layout", layout_json(report.measurement)},
                                     {result_key::results, results_json(report)}};
    // Indents by one space per level. dump() throws on a string that is not valid UTF-8, so raw
    // bytes must not be put into the document unescaped.
    return document.dump(1) + "\n";
}
