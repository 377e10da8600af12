/*
 * Builds the complete report from one measurement or from pooled launches. Both entry points start
 * from costs and calibration, add the placement and kept-sample figures, work out the counter's
 * resolution, then rank and compare with the reference and the limits. The steps share the Report
 * and fill it in place, so later ones depend on fields set earlier. For pooled launches the costs
 * arrive ready made, and the starting rounds of the launches are passed on to the ratios.
 */
#include "hexlab/analysis/report.h"

#include <algorithm>
#include <functional>

#include <cmath>

namespace {

KeptTimes kept_times_of(const Cell &cell, const CellCost &cost, const Calibration &calibration,
                        double tsc_ticks_per_second) {
    KeptTimes kept;
    if (!cost.timed) return kept;
    // An unknown tick rate makes all nanosecond values 0 instead of dividing by zero.
    const double ns_per_tick = tsc_ticks_per_second > 0 ? 1e9 / tsc_ticks_per_second : 0;
    const bool with_cycles = !calibration.ticks_per_cycle.empty();
    const double calls = cell.calls;
    for (std::size_t sample = 0; sample < cell.ticks.size(); ++sample) {
        if (!cost.kept[sample]) continue;
        // Nanoseconds start from the cell's raw ticks, cycles from the cost's own ticks per call,
        // so one need not be a fixed multiple of the other. At 3e9 ticks per second, 3000 ticks
        // over 1000 calls make 1 ns.
        kept.nanoseconds.push_back(static_cast<double>(cell.ticks[sample]) / calls * ns_per_tick);
        // Without a calibration a 0 is still stored, which keeps both lists the same length.
        kept.cycles.push_back(with_cycles ? cost.ticks_per_call[sample] / calibration.summary.median : 0);
    }
    if (kept.nanoseconds.empty()) return kept;
    kept.nanosecond_aggregates = aggregates_of(kept.nanoseconds);
    kept.cycle_aggregates = aggregates_of(kept.cycles);
    return kept;
}

} // namespace

// Needs costs, calibration, busyness and options already in the report. It must run before the
// rankings, because ranking over placements reads the placed_costs set here.
void add_figures(Report &report) {
    const Measurement &measurement = report.measurement;
    report.placed_costs = placed_costs(measurement, report.options.estimator, report.busyness.busy,
                                       steady_clock(report.calibration));
    report.placements = placement_figures(measurement, report.placed_costs);
    report.kept_times.assign(report.costs.size(), {});
    for (std::size_t routine = 0; routine < report.costs.size(); ++routine)
        for (std::size_t text = 0; text < report.costs[routine].size(); ++text)
            report.kept_times[routine].push_back(
                kept_times_of(measurement.cells[routine][text], report.costs[routine][text],
                              report.calibration, report.facts.tsc_ticks_per_second));
    report.instructions_per_cycle = instructions_per_cycle(measurement, report.costs, report.calibration);
}

namespace {

// Throughput rows and latency rows ranked apart, the throughput rows first:
// their figures are of different things.
std::vector<std::vector<Ranked>>
ranked_by_loop(const Measurement &measurement,
               const std::function<std::vector<std::vector<Ranked>>(const std::vector<bool> &)> &rank) {
    std::vector<bool> latency;
    for (const LabRoutine *routine : measurement.routines)
        latency.push_back(routine && is_latency_row(routine->name));
    // With no latency row there is nothing to separate, so rank gets an empty mask and is called
    // once.
    if (std::find(latency.begin(), latency.end(), true) == latency.end()) return rank({});
    // The throughput mask is taken before latency_null_row is cleared from the other one. Done
    // afterwards, the inversion would put that row among the throughput routines. A throughput
    // row, a latency row and the null row give the masks 1 0 0 and 0 1 0.
    std::vector<bool> throughput(latency.size());
    std::transform(latency.begin(), latency.end(), throughput.begin(), [](bool row) { return !row; });
    std::vector<std::vector<Ranked>> rankings = rank(throughput);
    // The latency loop's own cost is no routine's figure: unranked.
    for (std::size_t routine = 0; routine < latency.size(); ++routine)
        if (measurement.routines[routine] && measurement.routines[routine]->name == latency_null_row)
            latency[routine] = false;
    const std::vector<std::vector<Ranked>> latency_rankings = rank(latency);
    // Ranks are appended as they are, so each part keeps its own numbering: ranks 1 2 followed by
    // 1 1 read 1 2 1 1 in a text's list.
    for (std::size_t text = 0; text < rankings.size() && text < latency_rankings.size(); ++text)
        rankings[text].insert(rankings[text].end(), latency_rankings[text].begin(),
                              latency_rankings[text].end());
    return rankings;
}

// Texts where the reference's figure is under one cycle (one tick,
// uncalibrated) keep no ratio to it; the table says why.
void drop_ratios_to_near_zero(Report &report) {
    // The list is empty when no reference was named or none of that name was measured.
    if (report.relative.empty()) return;
    const Measurement &measurement = report.measurement;
    const double unit = unit_ticks(report.calibration);
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
        if (measurement.routines[routine]->name == report.options.relative_to)
            report.reference_near_zero = texts_under_unit(report.costs, routine, unit);
    drop_ratios_on(report.relative, report.reference_near_zero);
}

} // namespace

Report analyse(const RunSettings &options, const RunFacts &facts, const Measurement &measurement) {
    // The order is forced by the data: calibration leaves out the busy rounds, and the costs need
    // both the busy rounds and the steady clock drawn from the calibration.
    const Busyness busyness = busy_rounds_of(measurement);
    const Calibration calibration = calibrate(measurement, busyness.busy);
    Report report{options,
                  facts,
                  measurement,
                  calibration,
                  cell_costs(measurement, busyness.busy, options.estimator, steady_clock(calibration)),
                  busyness,
                  {}};
    add_figures(report);
    // The resolution is taken from the costs before any interval is dropped. It then decides which
    // intervals go, and resolved_rankings uses it again on the finished ranks.
    report.resolution = counter_resolution(measurement, report.costs);
    drop_unresolved_intervals(report.costs, measurement, report.resolution);
    report.rankings = resolved_rankings(
        options.rank_by == RankBy::placements
            ? rank_texts_over_placements(measurement, report.placed_costs, options.estimator)
            : ranked_by_loop(measurement,
                             [&](const std::vector<bool> &rows) {
                                 return rank_texts(report.costs, options.estimator, rows);
                             }),
        report.resolution);
    report.relative = relative_to_named(measurement, report.costs, options.relative_to);
    drop_ratios_to_near_zero(report);
    // No first rounds are passed here or for the relative figures, so all rounds count as one
    // launch.
    report.limits = limit_distances(measurement, report.costs, unit_ticks(report.calibration));
    return report;
}

// Differs from analyse in taking calibration, costs and busyness from the pool and in ranking
// built code over launches instead of rounds. A step added to one of the two functions usually
// belongs in the other as well.
Report analyse_launches(const RunSettings &options, const RunFacts &facts, const PooledLaunches &launches) {
    Report report{options,           facts, launches.measurement, launches.calibration, launches.costs,
                  launches.busyness, {}};
    // Only the address is kept, so the pooled launches must outlive the report's use of this
    // pointer.
    report.launches = &launches;
    add_figures(report);
    report.resolution = counter_resolution(launches.measurement, report.costs);
    drop_unresolved_intervals(report.costs, launches.measurement, report.resolution);
    report.rankings = resolved_rankings(
        options.rank_by == RankBy::placements
            ? rank_texts_over_placements(launches.measurement, report.placed_costs, options.estimator)
            : ranked_by_loop(
                  launches.measurement,
                  [&](const std::vector<bool> &rows) { return rank_texts_over_launches(launches, rows); }),
        report.resolution);
    report.relative =
        relative_to_named(launches.measurement, report.costs, options.relative_to, launches.first_round);
    drop_ratios_to_near_zero(report);
    report.limits = limit_distances(launches.measurement, report.costs, unit_ticks(report.calibration),
                                    launches.first_round);
    return report;
}

// The return value says whether ticks may be used. For built code ticks is written even when the
// cell was not timed, while a routine without placed rounds leaves it untouched.
bool ranking_ticks(const Report &report, std::size_t routine, std::size_t text, double &ticks) {
    if (report.options.rank_by == RankBy::built) {
        const CellCost &cost = report.costs[routine][text];
        ticks = cost.estimate.estimate;
        return cost.timed;
    }
    const std::vector<double> rounds = placed_rounds(report.measurement, report.placed_costs, routine, text);
    if (rounds.empty()) return false;
    // The quantile follows the chosen estimator. ranking_figure skips rounds that are not finite
    // and returns NaN if none remain, which the last check turns into false.
    ticks = ranking_figure(rounds, estimator_quantile(report.options.estimator));
    return std::isfinite(ticks);
}
