/*
 * Analyses each launch on its own, decides which launches count, then lays all their rounds end to
 * end and works out the figures the writers show. Each launch's figure is taken in its own core
 * cycles, and the figure over the launches is put back into ticks at the pooled calibration. The
 * order matters: the choice of launches comes before the joined busy marks, which feed the pooled
 * calibration and costs, whose estimates are replaced last. Vectors indexed by launch keep an
 * entry even for a launch left out, so that one index fits them all.
 */
#include "hexlab/analysis/launches.h"
#include "hexlab/analysis/launch_reruns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

template <typename T> void append(std::vector<T> &to, const std::vector<T> &from) {
    to.insert(to.end(), from.begin(), from.end());
}

// A launch's measurement with every per-round record emptied: what the
// pooled rounds start from.
Measurement without_rounds(const Measurement &launch) {
    // Copying the first launch and then clearing it keeps what is not per round, such as the adds
    // in each chain, and the shape of the cells, which append_rounds indexes by.
    Measurement empty = launch;
    for (auto &row : empty.cells)
        for (Cell &cell : row)
            cell.ticks.clear();
    for (auto &row : empty.placed_cells)
        for (PlacedCell &cell : row) {
            cell.ticks.clear();
            cell.rounds.clear();
        }
    for (auto *rows : {&empty.null_ticks, &empty.null_short_ticks})
        for (auto &row : *rows)
            row.clear();
    empty.chain.clear();
    empty.wide_adds.clear();
    empty.layouts.clear();
    empty.code_placements.clear();
    empty.round_processors.clear();
    empty.round_reference_ticks.clear();
    // append_rounds does not refill the probes: they stay apart by launch in PooledLaunches, which
    // takes them before the join.
    empty.probes.clear();
    empty.probe_rounds.clear();
    // The totals start from 0 because the first launch is appended like the others; kept, its
    // seconds would count twice.
    empty.seconds = empty.extra_seconds = 0;
    empty.too_few_quiet = false;
    return empty;
}

// A launch's rounds after those pooled so far; its copies' rounds
// renumbered from where it starts.
void append_rounds(Measurement &pooled, const Measurement &launch) {
    // Read before the chain grows further down, this is the number of rounds pooled so far. After
    // a launch of 40 rounds, round 3 of the next launch's copy becomes round 43.
    const std::size_t offset = pooled.chain.size();
    // The bounds come from the pooled shape, taken from the first launch, and the launch is
    // indexed without a check: every launch must have the same routines, texts and copies.
    for (std::size_t routine = 0; routine < pooled.cells.size(); ++routine)
        for (std::size_t text = 0; text < pooled.cells[routine].size(); ++text)
            append(pooled.cells[routine][text].ticks, launch.cells[routine][text].ticks);
    for (std::size_t copy = 0; copy < pooled.placed_cells.size(); ++copy)
        for (std::size_t text = 0; text < pooled.placed_cells[copy].size(); ++text) {
            const PlacedCell &from = launch.placed_cells[copy][text];
            PlacedCell &to = pooled.placed_cells[copy][text];
            append(to.ticks, from.ticks);
            for (std::uint32_t round : from.rounds)
                to.rounds.push_back(static_cast<std::uint32_t>(round + offset));
        }
    for (std::size_t text = 0; text < pooled.null_ticks.size(); ++text) {
        append(pooled.null_ticks[text], launch.null_ticks[text]);
        // The short null samples may cover fewer texts than the full ones, or none at all.
        if (text < launch.null_short_ticks.size())
            append(pooled.null_short_ticks[text], launch.null_short_ticks[text]);
    }
    append(pooled.chain, launch.chain);
    append(pooled.wide_adds, launch.wide_adds);
    append(pooled.layouts, launch.layouts);
    append(pooled.code_placements, launch.code_placements);
    append(pooled.round_processors, launch.round_processors);
    append(pooled.round_reference_ticks, launch.round_reference_ticks);
    pooled.seconds += launch.seconds;
    pooled.extra_seconds += launch.extra_seconds;
    pooled.too_few_quiet = pooled.too_few_quiet || launch.too_few_quiet;
}

// The launches' rounds one after another.
Measurement joined(const std::vector<Measurement> &launches, std::vector<std::size_t> &first_round) {
    Measurement pooled = without_rounds(launches.front());
    std::vector<MachineWork> work;
    for (const Measurement &launch : launches)
        work.push_back(launch.machine_work);
    // Built from all the launches' work at once, this replaces the first launch's that
    // without_rounds carried over; append_rounds does not add to it.
    pooled.machine_work = joined_work(work);
    for (const Measurement &launch : launches) {
        // Noted before the launch's rounds go in, so launches of 40, 50 and 45 rounds start at 0,
        // 40 and 90.
        first_round.push_back(pooled.chain.size());
        append_rounds(pooled, launch);
    }
    return pooled;
}

// The median of one Busyness member, each launch weighing the same however many rounds it kept.
// Launches left out take part too.
double median_over(const std::vector<LaunchAnalysis> &launches, double Busyness::*field) {
    std::vector<double> values;
    for (const LaunchAnalysis &launch : launches)
        values.push_back(launch.busyness.*field);
    return median_of(values);
}

// Each launch's busy rounds by its own floors; a launch left out is busy throughout.
Busyness joined_busyness(const std::vector<LaunchAnalysis> &launches, const std::vector<bool> &left_out) {
    Busyness busy;
    for (std::size_t launch = 0; launch < launches.size(); ++launch) {
        const Busyness &own = launches[launch].busyness;
        append(busy.wide_ticks_per_add, own.wide_ticks_per_add);
        append(busy.field_index, own.field_index);
        // Marking the whole launch busy keeps the marks parallel to the pooled rounds, where
        // dropping them would shift the marks of every later launch. The counts by cause below
        // still add only the launch's own, so a launch of 50 rounds left out adds 50 to
        // busy_rounds but not to those.
        if (left_out[launch])
            busy.busy.insert(busy.busy.end(), own.busy.size(), true);
        else
            append(busy.busy, own.busy);
        busy.busy_by_chain += own.busy_by_chain;
        busy.busy_by_wide += own.busy_by_wide;
        busy.busy_by_field += own.busy_by_field;
        busy.busy_by_watch += own.busy_by_watch;
        busy.too_few_quiet = busy.too_few_quiet || own.too_few_quiet;
    }
    // Counted afresh from the joined marks, since the launches' own counts would miss the rounds
    // marked for a launch left out.
    busy.busy_rounds = static_cast<std::size_t>(std::count(busy.busy.begin(), busy.busy.end(), true));
    busy.chain_floor = median_over(launches, &Busyness::chain_floor);
    busy.wide_floor = median_over(launches, &Busyness::wide_floor);
    busy.chain_excess_percent = median_over(launches, &Busyness::chain_excess_percent);
    busy.wide_excess_percent = median_over(launches, &Busyness::wide_excess_percent);
    busy.field_excess_percent = median_over(launches, &Busyness::field_excess_percent);
    busy.wide_adds_per_cycle = median_over(launches, &Busyness::wide_adds_per_cycle);
    // The figure is the mean of the launches' own: so is the shift busy rounds would give it.
    for (std::size_t launch = 0; launch < launches.size(); ++launch)
        busy.figure_shift_percent += launches[launch].busyness.figure_shift_percent / double(launches.size());
    return busy;
}

// One cell's kept samples per launch, each in its launch's own core cycles.
// With the code drawn, each sample's placement beside it.
LaunchSamples cell_samples(const std::vector<LaunchAnalysis> &launches, std::size_t routine,
                           std::size_t text) {
    LaunchSamples samples;
    bool drawn = false;
    for (const LaunchAnalysis &launch : launches) {
        std::vector<double> cycles;
        std::vector<std::uint32_t> groups;
        const CellCost &cost = launch.costs[routine][text];
        // Each launch's own calibration converts its samples, so launches at different clock rates
        // compare: 200 ticks at 0.8 ticks a cycle are 250 cycles.
        const double ticks_per_cycle = launch.calibration.summary.median;
        const bool grouped = cost.code_placements.size() == cost.ticks_per_call.size();
        // An untimed cell or a launch without a calibration gives an empty list, which is still
        // pushed below so that the position stays the launch's number.
        if (cost.timed && ticks_per_cycle > 0)
            for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round)
                if (cost.kept[round]) {
                    cycles.push_back(cost.ticks_per_call[round] / ticks_per_cycle);
                    if (grouped) groups.push_back(cost.code_placements[round]);
                }
        drawn = drawn || !groups.empty();
        samples.launches.push_back(std::move(cycles));
        samples.groups.push_back(std::move(groups));
    }
    // Without a placement in any launch the groups go altogether; otherwise they stay parallel to
    // the launches, with empty lists where a launch has none.
    if (!drawn) samples.groups.clear();
    return samples;
}

// What a cell's figure over the launches used, for the writers: the
// launches' own kept samples one after another (none of a launch left
// out), their modes and what they left out.
void describe_used(CellCost &cost, const std::vector<LaunchAnalysis> &launches,
                   const std::vector<bool> &left_out, std::size_t routine, std::size_t text) {
    // The marks and counts from the pooled rounds are thrown away and built again from the
    // launches' own analyses, which are what the figure was made from.
    cost.kept.clear();
    cost.mode_left_out = cost.busy_left_out = cost.launches_without_quiet_mode = 0;
    // Busy rounds taken in where every launch counted had to: where some
    // had quiet rounds enough, the spread over the launches shows the rest.
    bool few_quiet = true, any_counted = false;
    Modes used;
    used.quiet_found = true;
    double slow_percent = 0;
    std::size_t bimodal = 0;
    for (std::size_t launch = 0; launch < launches.size(); ++launch) {
        const CellCost &own = launches[launch].costs[routine][text];
        // A launch beyond the end of left_out counts, so an empty list leaves none out.
        const bool counted = launch >= left_out.size() || !left_out[launch];
        // A launch left out still adds its marks, all false, to keep them in step with the pooled
        // samples. This runs before the skip below for that reason.
        for (std::size_t round = 0; round < own.kept.size(); ++round)
            cost.kept.push_back(counted && own.kept[round]);
        if (!counted) continue;
        cost.mode_left_out += own.mode_left_out;
        cost.busy_left_out += own.busy_left_out;
        cost.launches_without_quiet_mode += own.launches_without_quiet_mode;
        few_quiet = few_quiet && own.few_quiet;
        any_counted = true;
        if (!own.modes.bimodal) continue;
        used.bimodal = true;
        used.quiet_found = used.quiet_found && own.modes.quiet_found;
        // The slow mode counts as the host's only where every launch that
        // split the cell cut it so.
        used.host_explained = used.host_explained && own.modes.host_explained;
        slow_percent += own.modes.slow_percent;
        ++bimodal;
    }
    cost.few_quiet = any_counted && few_quiet;
    // The true it started from means nothing if no counted launch split the cell, so it is then
    // set to false.
    used.quiet_found = used.bimodal && used.quiet_found;
    // The mean is over the launches that split the cell, not over all: 20 % and 30 % in two of
    // five launches give 25 %.
    used.slow_percent = bimodal ? slow_percent / double(bimodal) : 0;
    cost.modes = used;
}

// Each launch's circumstances, for what its level moves with.
std::vector<LaunchFactor> launch_factors(const PooledLaunches &pooled) {
    LaunchFactor probe{"the probe's figure of its processor", {}}, busy{"its busy rounds", {}},
        clock{"its calibration", {}}, processor{"its processor", {}, true};
    for (std::size_t launch = 0; launch < pooled.launches.size(); ++launch) {
        const LaunchAnalysis &analysis = pooled.launches[launch];
        const std::size_t rounds = analysis.busyness.busy.size();
        busy.values.push_back(rounds ? double(analysis.busyness.busy_rounds) / double(rounds) : 0.0);
        clock.values.push_back(analysis.calibration.summary.median);
        processor.values.push_back(pooled.processors[launch]);
        // A launch without probes adds no value here, which leaves the probe's list shorter than
        // the others; the size test at the end relies on that.
        if (pooled.probes[launch].empty()) continue;
        const ProcessorProbe &first = pooled.probes[launch].front();
        for (const ProbedProcessor &probed : first.processors)
            if (probed.processor == first.chosen) probe.values.push_back(probed.reference_cycles());
    }
    std::vector<LaunchFactor> factors = {busy, clock, processor};
    // A factor needs a value for each launch to be set against the levels, so the probe's is used
    // only if every launch gave one.
    if (probe.values.size() == pooled.launches.size()) factors.insert(factors.begin(), probe);
    return factors;
}

} // namespace

// The busy marks come first, for both the calibration and the costs take them, and the costs also
// take whether the calibration found the clock steady.
LaunchAnalysis analyse_launch(const Measurement &measurement, Estimator estimator,
                              double quickest_reference) {
    LaunchAnalysis analysis;
    analysis.busyness = busy_rounds_of(measurement, quickest_reference);
    analysis.calibration = calibrate(measurement, analysis.busyness.busy);
    analysis.costs =
        cell_costs(measurement, analysis.busyness.busy, estimator, steady_clock(analysis.calibration));
    analysis.extra_seconds = measurement.extra_seconds;
    return analysis;
}

namespace {

// A launch slow throughout has no quick round of its own to be told by:
// the quickest watch round of all the launches.
double quickest_of_all(const std::vector<Measurement> &launches) {
    double quickest = 0;
    for (const Measurement &launch : launches) {
        const double own = quickest_watch_round(
            launch, per_unit_ticks(launch.chain, launch.short_chain_adds, launch.long_chain_adds));
        // 0 stands for no watch round found, both in a launch and in the result so far, so it must
        // not enter the minimum: 0, 1200 and 1100 give 1100.
        if (own > 0) quickest = quickest == 0 ? own : std::min(quickest, own);
    }
    return quickest;
}

// Which launches count: those neither slowed by the host (where clean ones
// remain) nor far from the others; the levels and what they move with.
void choose_launches(PooledLaunches &pooled, const std::vector<Measurement> &launches, double quantile) {
    // Needs the launches' analyses and probes already in `pooled`, and fills in the levels that
    // later steps read for the launches left out.
    const std::size_t routines = launches.front().cells.size();
    const std::size_t texts = launches.front().null_ticks.size();
    std::vector<std::vector<double>> every_cell; // [cell][launch], for the launches' levels
    for (std::size_t routine = 0; routine < routines; ++routine)
        for (std::size_t text = 0; text < texts; ++text)
            every_cell.push_back(
                launch_figure(cell_samples(pooled.launches, routine, text), quantile).launch_figures);
    // Uses the busy marks already found with the quickest round of all the launches;
    // wide_adds_per_cycle_of would find them again without it.
    for (std::size_t launch = 0; launch < launches.size(); ++launch)
        pooled.wide_adds.push_back(judged_wide_adds(launches[launch], pooled.launches[launch].busyness.busy));
    pooled.unshared_wide_adds = unshared_wide_adds(pooled.probes);
    pooled.slowed = slowed_by_host(pooled.wide_adds, pooled.unshared_wide_adds);
    // `slowed` keeps the host's marks as found, while levels.left_out is what decides from here on
    // which launches count. The two can differ, as when too few clean launches remain.
    pooled.levels = launch_levels(every_cell, slowed_to_leave_out(pooled.slowed));
    pooled.levels_explained = explain_levels(pooled.levels.levels, launch_factors(pooled));
}

// Each cell's figure over the launches counted, and its cost carrying that
// figure in ticks at the pooled calibration: one figure for every writer.
void figures_over_launches(PooledLaunches &pooled, double quantile) {
    const std::size_t routines = pooled.measurement.cells.size();
    const std::size_t texts = pooled.measurement.null_ticks.size();
    const double ticks_per_cycle = pooled.calibration.summary.median;
    pooled.figures.assign(routines, std::vector<LaunchFigure>(texts));
    for (std::size_t routine = 0; routine < routines; ++routine)
        for (std::size_t text = 0; text < texts; ++text) {
            LaunchFigure &figure = pooled.figures[routine][text];
            // This time the launches left out are passed, unlike in choose_launches, where the
            // figures served to choose them. The result stays in core cycles.
            figure =
                launch_figure(cell_samples(pooled.launches, routine, text), quantile, pooled.levels.left_out);
            CellCost &cost = pooled.costs[routine][text];
            // Such a cell keeps the estimate cell_costs gave it from the pooled rounds.
            if (!cost.timed || figure.launches_counted == 0) continue;
            // The marks are rebuilt only where the cost has one for each sample, since
            // describe_used lays them out again launch by launch.
            if (cost.kept.size() == cost.ticks_per_call.size())
                describe_used(cost, pooled.launches, pooled.levels.left_out, routine, text);
            // A scaled copy: 250 cycles at a pooled 0.8 ticks a cycle become 200 ticks, and
            // dividing by that same median gives 250 again. The value, its interval and its
            // standard error must all be scaled alike.
            cost.figure = figure.figure;
            for (double *ticks :
                 {&cost.figure.value, &cost.figure.low, &cost.figure.high, &cost.figure.standard_error})
                *ticks *= ticks_per_cycle;
            cost.estimate = cost.figure.interval();
        }
}

// The run's figures are in each counted launch's own cycles: its
// calibration is as usable as theirs, whatever the launches' clocks apart
// (0.72 to 0.80 ticks a cycle in one run on a Zen 4) add to the spread of
// the pooled rounds.
void usable_as_its_launches(PooledLaunches &pooled) {
    // One unusable calibration among the launches counted marks the pooled one unstable; launches
    // left out have no say. If none counts, the verdict of calibrate stands.
    bool any = false, every = true;
    for (std::size_t launch = 0; launch < pooled.launches.size(); ++launch) {
        if (pooled.levels.left_out[launch]) continue;
        any = true;
        every = every && pooled.launches[launch].calibration.usable();
    }
    if (any) pooled.calibration.summary.unstable = !every;
}

} // namespace

// Takes the records by value and moves their measurements out, so the processors and probes are
// copied first, while each measurement still holds them.
PooledLaunches pool_launches(std::vector<LaunchRecord> records, Estimator estimator) {
    PooledLaunches pooled;
    std::vector<Measurement> launches;
    for (LaunchRecord &record : records) {
        pooled.processors.push_back(record.processor);
        pooled.probes.push_back(record.measurement.probes);
        pooled.probe_rounds.push_back(record.measurement.probe_rounds);
        launches.push_back(std::move(record.measurement));
    }
    // Needs every launch in hand before the first is analysed, since each is judged against the
    // quickest round of them all.
    const double quickest = quickest_of_all(launches);
    for (const Measurement &launch : launches)
        pooled.launches.push_back(analyse_launch(launch, estimator, quickest));
    const double quantile = estimator_quantile(estimator);
    // Must come before joined_busyness and usable_as_its_launches, which index levels.left_out by
    // launch.
    choose_launches(pooled, launches, quantile);

    pooled.measurement = joined(launches, pooled.first_round);
    pooled.busyness = joined_busyness(pooled.launches, pooled.levels.left_out);
    // joined_busyness does not join the machine's work, so it is taken from the joined
    // measurement.
    pooled.busyness.machine_work = pooled.measurement.machine_work;
    // Counts the slowed launches that were nevertheless counted in the figures: of two slowed, one
    // of them left out, it gives 1.
    for (std::size_t launch = 0; launch < launches.size(); ++launch)
        pooled.busyness.slowed_launches += pooled.slowed[launch] && !pooled.levels.left_out[launch];
    pooled.calibration = calibrate(pooled.measurement, pooled.busyness.busy, pooled.first_round);
    // Runs before cell_costs so that steady_clock is given the calibration with its final verdict.
    usable_as_its_launches(pooled);
    pooled.costs =
        cell_costs(pooled.measurement, pooled.busyness.busy, estimator, steady_clock(pooled.calibration));
    // Comes last because it overwrites figures and estimates that cell_costs has just set.
    figures_over_launches(pooled, quantile);
    return pooled;
}

std::vector<std::vector<Ranked>> rank_texts_over_launches(const PooledLaunches &launches,
                                                          const std::vector<bool> &rows) {
    // Without any routine there is no cell to tell the number of texts by, and the result is
    // empty.
    const std::size_t texts = launches.costs.empty() ? 0 : launches.costs[0].size();
    std::vector<std::vector<Ranked>> rankings(texts);
    for (std::size_t text = 0; text < texts; ++text) {
        std::vector<std::size_t> routines;
        std::vector<double> figures;
        std::vector<std::vector<double>> per_launch;
        for (std::size_t routine = 0; routine < launches.costs.size(); ++routine) {
            // A list of rows that is not empty must have an entry for each routine, as it is
            // indexed by routine without a check.
            if (!launches.costs[routine][text].timed || (!rows.empty() && !rows[routine])) continue;
            const LaunchFigure &figure = launches.figures[routine][text];
            std::vector<double> counted = figure.launch_figures;
            // Left-out launches become NaN instead of being erased, which would move later
            // launches to another position; pairs of routines are compared launch by launch, so
            // position must mean the same launch for both.
            for (std::size_t launch = 0; launch < counted.size(); ++launch)
                if (launch < launches.levels.left_out.size() && launches.levels.left_out[launch])
                    counted[launch] = std::numeric_limits<double>::quiet_NaN();
            routines.push_back(routine);
            figures.push_back(figure.figure.value);
            per_launch.push_back(std::move(counted));
        }
        // The ranking numbers its contestants by their place in the lists passed, which skip
        // untimed and unwanted routines. With routines {0, 2, 5}, contestant 1 is turned back into
        // routine 2.
        for (Ranked ranked : rank_over_launches(figures, per_launch)) {
            ranked.contestant = routines[ranked.contestant];
            rankings[text].push_back(ranked);
        }
    }
    return rankings;
}
