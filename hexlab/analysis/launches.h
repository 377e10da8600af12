// A run of several launches: each a fresh process of the lab, measured on
// its own, then joined here into the figures the writers show.
#pragma once

#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/launch_factors.h"
#include "hexlab/analysis/launch_figures.h"
#include "hexlab/measure/launch_record.h"
#include "hexlab/measure/measure.h"

#include <cstdint>
#include <vector>

// The most launches a run has: what --launches takes, and what a result
// file may say.
constexpr std::uint32_t most_launches = 100;

// The analysis one launch gets on its own: busy rounds, calibration, costs.
struct LaunchAnalysis {
    Busyness busyness;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs; // [routine][text]
    double extra_seconds = 0;                 // went on past its time for quiet rounds
};

// quickest_reference: the processor watch's quiet level in core cycles, the
// quickest round of all the run's launches (0: the launch's own).
LaunchAnalysis analyse_launch(const Measurement &measurement, Estimator estimator,
                              double quickest_reference = 0);

struct PooledLaunches {
    // Every launch's kept rounds one after another, in launch order; the
    // launches share their calls per sample, so their samples pool.
    Measurement measurement;
    std::vector<std::size_t> first_round;           // per launch, in the pooled rounds
    std::vector<LaunchAnalysis> launches;           // each on its own
    LaunchLevels levels;                            // and which were left out
    LevelsExplained levels_explained;               // which circumstance they move with
    std::vector<std::vector<LaunchFigure>> figures; // [routine][text], in core cycles
    // For the writers: the busy rounds of each launch by its own floors, the
    // rounds of a launch left out counted as busy; the calibration and the
    // costs of the pooled rounds, each cost's estimate the figure over the
    // launches (in ticks at the pooled calibration).
    Busyness busyness;
    Calibration calibration;
    std::vector<std::vector<CellCost>> costs;
    std::vector<std::uint32_t> processors; // per launch, the one it started its rounds on
    std::vector<double> wide_adds;         // per launch, as the rerun rule judges it (0: not judged)
    double unshared_wide_adds = 0;         // of a core not shared, by the probes (launch_reruns.h)
    std::vector<bool> slowed;              // per launch: the host slowed it (launch_reruns.h)
    // Per launch, its probes of the processors and the rounds they came before.
    std::vector<std::vector<ProcessorProbe>> probes;
    std::vector<std::vector<std::uint32_t>> probe_rounds;
};

// [text]: the timed routines of each text ranked by their figures over the
// launches, each pair tested on its differences within the launches
// counted: the figure the table shows is the one that sorts and tests.
// rows: the routines to rank; empty: all.
std::vector<std::vector<Ranked>> rank_texts_over_launches(const PooledLaunches &launches,
                                                          const std::vector<bool> &rows = {});

// records must not be empty, and all must come from one plan.
PooledLaunches pool_launches(std::vector<LaunchRecord> records, Estimator estimator);
