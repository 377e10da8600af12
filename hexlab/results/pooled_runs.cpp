#include "hexlab/results/pooled_runs.h"

#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/launch_figures.h"
#include "hexlab/analysis/launch_reruns.h"
#include "hexlab/text/safe_text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

using Key = std::pair<std::string, std::string>; // routine, text

// Why the runs are not of one build measured alike; empty when they are.
std::string unlike_runs(const std::vector<StoredRun> &runs) {
    for (const StoredRun &run : runs) {
        if (run.processor != runs.front().processor) return "they come from different processors";
        if (run.estimator != runs.front().estimator) return "their estimators differ";
        if (run.code_drawn != runs.front().code_drawn) return "they placed the code differently (--code-at)";
        if (!calibrated(run)) return "a run without a usable calibration has no figures in cycles to pool";
    }
    return "";
}

// Why a result cannot join the pool; empty when it can.
std::string unpoolable_result(const StoredResult &result, const StoredRun &run, const StoredResult *first) {
    const std::string name =
        without_controls(result.routine) + " on \"" + without_controls(result.text) + "\"";
    if (result.launch_cycles.size() != run.launches && (result.cycles || result.ticks))
        return name + " has no figure per launch (an older file)";
    if (first && first->code && result.code && first->code->hash != result.code->hash)
        return "their code of " + without_controls(result.routine) + " differs";
    return "";
}

// The files' launches one after another: whether each was left out, and
// whether the host slowed it; those the pool leaves out besides, by the
// run's own rule.
void join_launches(const std::vector<StoredRun> &runs, StoredRun &pool) {
    std::vector<bool> dropped, slowed;
    for (const StoredRun &run : runs)
        for (std::uint32_t launch = 0; launch < run.launches; ++launch) {
            dropped.push_back(left_out(run, launch));
            slowed.push_back(launch < run.launch_slowed.size() && run.launch_slowed[launch]);
        }
    // A launch already left out is no clean one either.
    std::vector<bool> not_clean(slowed.size());
    for (std::size_t launch = 0; launch < slowed.size(); ++launch)
        not_clean[launch] = slowed[launch] || dropped[launch];
    const std::vector<bool> leave_out = slowed_to_leave_out(not_clean);
    for (std::size_t launch = 0; launch < dropped.size(); ++launch)
        dropped[launch] = dropped[launch] || leave_out[launch];
    pool.launches = static_cast<std::uint32_t>(dropped.size());
    pool.launch_left_out = std::move(dropped);
    pool.launch_slowed = std::move(slowed);
}

// Launches far from the pool's others, by the rule a run leaves its own
// out by: a launch slow in every cell at once, in a state of the host that
// its own run's other launches shared and so did not show.
void leave_out_far_launches(StoredRun &pool) {
    std::vector<std::vector<double>> figures;
    for (const StoredResult &result : pool.results)
        if (result.check != Check::wrong && result.launch_cycles.size() == pool.launches)
            figures.push_back(result.launch_cycles);
    if (figures.empty()) return;
    pool.launch_left_out = launch_levels(figures, pool.launch_left_out).left_out;
}

// The figure over the pool's counted launches, as a run takes its own.
std::optional<StoredFigure> figure_of(const StoredResult &result, const StoredRun &pool) {
    const std::vector<double> counted = counted_launches(result, pool);
    if (counted.empty()) return std::nullopt;
    const Figure figure = figure_over_launch_figures(counted);
    return StoredFigure{figure.value, figure.low, figure.high, figure.standard_error,
                        figure.degrees_of_freedom};
}

const StoredResult *first_held(const std::vector<const StoredResult *> &in_run) {
    const auto found = std::find_if(in_run.begin(), in_run.end(), [](auto *result) { return result; });
    return found == in_run.end() ? nullptr : *found;
}

// A file's launches and samples of a result after those of the files
// before it, the first of them at launch_base.
void append_launches(const StoredResult &result, std::size_t launch_base, StoredResult &pooled) {
    pooled.launch_cycles.insert(pooled.launch_cycles.end(), result.launch_cycles.begin(),
                                result.launch_cycles.end());
    pooled.net_ticks_per_call.insert(pooled.net_ticks_per_call.end(), result.net_ticks_per_call.begin(),
                                     result.net_ticks_per_call.end());
    for (std::size_t sample = 0; sample < result.net_ticks_per_call.size(); ++sample) {
        pooled.kept.push_back(sample < result.kept.size() ? result.kept[sample] : true);
        pooled.launch.push_back(launch_base + (sample < result.launch.size() ? result.launch[sample] : 0));
    }
}

// What a file says of a result's figure, joined to what the files before
// it said: wrong or unstable in any, busy rounds taken in only in all,
// launches without a quiet mode counted.
void append_marks(const StoredResult &result, std::uint32_t launches, StoredResult &pooled) {
    if (result.check == Check::wrong) pooled.check = Check::wrong;
    pooled.unstable = pooled.unstable || result.unstable;
    pooled.few_quiet_rounds = pooled.few_quiet_rounds && result.few_quiet_rounds;
    pooled.code_drawn = pooled.code_drawn && result.code_drawn;
    if (result.no_quiet_mode) {
        pooled.no_quiet_mode = true;
        pooled.launches_without_quiet_mode = pooled.launches_without_quiet_mode.value_or(0) +
                                             result.launches_without_quiet_mode.value_or(launches);
    }
}

// A result from each file that holds it (null where a file does not), its
// launches in the pool's order.
StoredResult pooled_result(const std::vector<StoredRun> &runs,
                           const std::vector<const StoredResult *> &in_run) {
    const StoredResult &first = *first_held(in_run);
    StoredResult pooled;
    pooled.routine = first.routine;
    pooled.text = first.text;
    pooled.check = first.check;
    pooled.code = first.code;
    pooled.few_quiet_rounds = true;
    pooled.code_drawn = true;
    std::size_t launch_base = 0;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        if (const StoredResult *result = in_run[run]) {
            append_marks(*result, runs[run].launches, pooled);
            append_launches(*result, launch_base, pooled);
        }
        // A file that did not time it (or has no such result) gave each
        // of its launches no figure.
        launch_base += runs[run].launches;
        pooled.launch_cycles.resize(launch_base, std::numeric_limits<double>::quiet_NaN());
    }
    return pooled;
}

} // namespace

StoredRun pooled_runs(const std::vector<StoredRun> &runs, std::string &why_not) {
    why_not = runs.empty() ? "no runs" : unlike_runs(runs);
    if (!why_not.empty()) return {};
    StoredRun pool;
    pool.processor = runs.front().processor;
    pool.host = runs.front().host;
    pool.calibration_usable = true;
    pool.estimator = runs.front().estimator;
    pool.code_drawn = runs.front().code_drawn;
    pool.calls_choice = runs.front().calls_choice;
    pool.calls_per_sample = runs.front().calls_per_sample;
    for (const StoredRun &run : runs) {
        pool.ticks_per_cycle += run.ticks_per_cycle / runs.size();
        pool.machine_busy = pool.machine_busy || run.machine_busy;
        if (run.calls_choice != pool.calls_choice || run.calls_per_sample != pool.calls_per_sample)
            pool.calls_choice = CallsChoice::not_said;
    }
    join_launches(runs, pool);
    // Each routine and text in the order the files first hold it.
    std::vector<Key> order;
    std::map<Key, std::vector<const StoredResult *>> held;
    for (std::size_t run = 0; run < runs.size(); ++run)
        for (const StoredResult &result : runs[run].results) {
            const Key key{result.routine, result.text};
            auto [entry, fresh] = held.try_emplace(key, runs.size(), nullptr);
            if (fresh) order.push_back(key);
            why_not = unpoolable_result(result, runs[run], fresh ? nullptr : first_held(entry->second));
            if (!why_not.empty()) return {};
            entry->second[run] = &result;
        }
    for (const Key &key : order)
        pool.results.push_back(pooled_result(runs, held.at(key)));
    leave_out_far_launches(pool);
    for (StoredResult &result : pool.results)
        if (result.check != Check::wrong) result.cycles = figure_of(result, pool);
    return pool;
}
