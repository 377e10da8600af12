// Everything hexlab found, as its writers take it: every figure computed
// once, before any writer runs, so that the writers only write.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/instruction_rates.h"
#include "hexlab/analysis/launch_plan.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/analysis/limit_distances.h"
#include "hexlab/analysis/placement_figures.h"
#include "hexlab/analysis/resolution.h"
#include "hexlab/analysis/run_settings.h"
#include "hexlab/measure/measure.h"
#include "hexlab/system/run_facts.h"

#include <optional>
#include <string>
#include <vector>

// One cell's kept samples as Google Benchmark's readers take them: the
// whole stretch's time per call, loop and call included, so that it stays
// positive for their ratios and logarithms; and hexlab's core cycles per
// call, less the null routine's (0 without a calibration).
struct KeptTimes {
    std::vector<double> nanoseconds;
    std::vector<double> cycles;
    Aggregates nanosecond_aggregates;
    Aggregates cycle_aggregates;
};

struct Report {
    const RunSettings &options;
    const RunFacts &facts;
    const Measurement &measurement;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs; // [routine][text]
    Busyness busyness;
    std::vector<std::vector<Ranked>> rankings; // [text], cheapest first
    // The figures that follow from those above; see add_figures.
    std::vector<std::vector<CellCost>> placed_costs{};       // [copy][text]
    std::vector<std::vector<PlacementFigures>> placements{}; // [routine][text]
    std::vector<std::vector<KeptTimes>> kept_times{};        // [routine][text]; empty for an untimed cell
    // The launches the measurement ran in, when more than one: then the
    // measurement and the analysis above are their pooled rounds.
    const PooledLaunches *launches = nullptr;
    // How the launches were chosen; none in one process.
    const LaunchPlan *launch_plan = nullptr;
    // With --relative-to: [routine][text], as relative_figures gives them.
    std::vector<std::vector<Figure>> relative{};
    // Per text: the reference's figure is under one cycle, and no ratio is given.
    std::vector<bool> reference_near_zero{};
    // [routine][text]: to the fastest verified routine of its family.
    std::vector<std::vector<LimitDistance>> limits{};
    CounterResolution resolution{}; // texts left unranked for it
    // [routine][text]: as instructions_per_cycle gives them.
    std::vector<std::vector<std::optional<double>>> instructions_per_cycle{};
};

// The whole analysis of a measurement: the busy rounds, the calibration,
// the cells' costs, the rankings, and the figures add_figures adds.
Report analyse(const RunSettings &options, const RunFacts &facts, const Measurement &measurement);

// The same for a run of several launches, from their pooled rounds.
Report analyse_launches(const RunSettings &options, const RunFacts &facts, const PooledLaunches &launches);

// The placed copies' costs, the figures over their placements, the kept
// samples' times and the instructions per cycle, from a report's
// measurement, costs and calibration.
void add_figures(Report &report);

// The figure a ranking sorts and tests by for a routine on a text, in ticks
// per call: the estimate as built, or with --rank-by placements the
// estimator's quantile over rounds of the copies' mean (placed_rounds);
// false when there is none (wrong, or not placed).
bool ranking_ticks(const Report &report, std::size_t routine, std::size_t text, double &ticks);
