#include "hexlab/commands/planned_launches.h"

#include "hexlab/analysis/launch_reruns.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

bool fixed_launches(const Options &options) { return options.launches_given || options.samples > 0; }

// The launches so far, pooled as the run will pool them.
PooledLaunches pooled_so_far(const LaunchesRun &so_far, Estimator estimator) {
    return pool_launches(so_far.records, estimator);
}

// A launch's cost beyond its kept rounds (starting, the pilot of the calls,
// the probe, the warm-up and the hand-back), and its pace.
PilotPace pace_of(const LaunchesRun &so_far) {
    std::vector<double> kept_seconds;
    std::vector<std::size_t> kept_rounds;
    for (const LaunchRecord &record : so_far.records) {
        kept_seconds.push_back(record.measurement.seconds);
        kept_rounds.push_back(record.measurement.chain.size());
    }
    return pilot_pace(so_far.wall_seconds, kept_seconds, kept_rounds);
}

// After the planned launches: one more of `seconds` while --precision is
// not met and the run is within its cap.
std::optional<LaunchTurn> for_precision(const Options &options, const LaunchesRun &so_far, double seconds,
                                        double elapsed, LaunchPlan &plan) {
    if (options.precision_percent <= 0 || so_far.records.empty()) return std::nullopt;
    const PooledLaunches pooled = pooled_so_far(so_far, options.estimator);
    plan.widest_percent = widest_interval_percent(pooled, plan.widest);
    plan.precision_met = plan.widest_percent <= options.precision_percent && so_far.records.size() > 1;
    if (plan.precision_met) return std::nullopt;
    // The next launch must end within the cap, by the pace of those so far.
    const double per_launch = elapsed / static_cast<double>(so_far.records.size());
    if (elapsed + per_launch > options.time_cap_seconds) {
        plan.time_cap_reached = true;
        return std::nullopt;
    }
    if (so_far.records.size() >= most_launches_for_precision) return std::nullopt;
    ++plan.for_precision;
    return LaunchTurn{seconds, static_cast<std::uint32_t>(so_far.records.size() + 1)};
}

// Per launch so far, its wide adds per core cycle.
std::vector<double> wide_adds_of(const LaunchesRun &so_far) {
    std::vector<double> rates;
    for (const LaunchRecord &record : so_far.records)
        rates.push_back(wide_adds_per_cycle_of(record.measurement));
    return rates;
}

// Per launch so far, its probes of the processors.
std::vector<std::vector<ProcessorProbe>> probes_of(const LaunchesRun &so_far) {
    std::vector<std::vector<ProcessorProbe>> probes;
    for (const LaunchRecord &record : so_far.records)
        probes.push_back(record.measurement.probes);
    return probes;
}

// The seconds of kept rounds the run still has to take, by the rounds so far.
double seconds_to_come(const Options &options, const LaunchesRun &so_far) {
    double taken = 0;
    for (const LaunchRecord &record : so_far.records)
        taken += record.measurement.seconds;
    return std::max(0.0, options.seconds - taken);
}

// Whether the launches, `elapsed` seconds in with a rerun, still end in
// time: within --time-cap with --precision, else within
// rerun_end_share_of_time of --time with the kept rounds still to come.
bool ends_in_time(const Options &options, const LaunchesRun &so_far, double elapsed) {
    if (options.precision_percent > 0) return elapsed <= options.time_cap_seconds;
    return elapsed + seconds_to_come(options, so_far) <= rerun_end_share_of_time * options.seconds;
}

// The first launch so far that the host slowed, run again in its place
// while reruns and their time are left; what is kept and why is noted in
// `reruns` once nothing is to be run again.
std::optional<LaunchTurn> rerun_turn(const Options &options, const LaunchesRun &so_far, double elapsed,
                                     LaunchReruns &reruns) {
    const std::vector<double> rates = wide_adds_of(so_far);
    const double unshared = unshared_wide_adds(probes_of(so_far));
    const std::vector<bool> slowed = slowed_by_host(rates, unshared);
    const double best = judged_against(rates, unshared);
    reruns.kept.clear();
    for (std::uint32_t launch = 0; launch < slowed.size(); ++launch) {
        if (!slowed[launch]) continue;
        const SlowedLaunch found{launch, rates[launch], best};
        const double expected = so_far.wall_seconds[launch];
        const bool time_left =
            so_far.rerun_wall_seconds + expected <= rerun_share_of_time * options.seconds &&
            ends_in_time(options, so_far, elapsed + expected);
        if (reruns.reruns.size() < options.reruns && time_left) {
            reruns.reruns.push_back(found);
            reruns.kept.clear();
            return LaunchTurn{so_far.seconds[launch], static_cast<std::uint32_t>(so_far.records.size()),
                              launch};
        }
        reruns.kept.push_back(found);
        reruns.kept_why =
            reruns.reruns.size() < options.reruns ? KeptWhy::no_time_left : KeptWhy::reruns_used_up;
    }
    return std::nullopt;
}

// The next launch by the plan: as asked, the pilot's, the planned ones,
// then those for --precision.
std::optional<LaunchTurn> planned_turn(const Options &options, const LaunchesRun &so_far, double elapsed,
                                       LaunchPlan &plan) {
    const auto launch = static_cast<std::uint32_t>(so_far.records.size());
    if (fixed_launches(options)) {
        // With --precision a launch is told its time: its own share of --time
        // would be taken of the most launches precision may go on to.
        const double seconds = options.precision_percent > 0 ? options.seconds / options.launches : 0;
        if (launch < options.launches) return LaunchTurn{seconds, options.launches};
        return for_precision(options, so_far, options.seconds / options.launches, elapsed, plan);
    }
    const double pilot_seconds = options.seconds * pilot_share_of_time / pilot_launches;
    if (launch < pilot_launches) return LaunchTurn{pilot_seconds, pilot_launches};
    if (launch == pilot_launches && !plan.planned) {
        LaunchPlan made = plan_launches(pilot_cells(pooled_so_far(so_far, options.estimator)), pilot_launches,
                                        pilot_seconds, options.seconds * (1 - pilot_share_of_time),
                                        pace_of(so_far), options.seconds * launch_starts_share_of_time);
        made.precision_percent = options.precision_percent;
        made.reruns = std::move(plan.reruns);
        plan = std::move(made);
    }
    if (launch < plan.pilot + plan.more) return LaunchTurn{plan.more_seconds, plan.pilot + plan.more};
    return for_precision(options, so_far, plan.more > 0 ? plan.more_seconds : pilot_seconds, elapsed, plan);
}

// The launches the run plans so far, for the line that names a rerun.
std::uint32_t planned_so_far(const Options &options, const LaunchesRun &so_far, const LaunchPlan &plan) {
    const auto launches = static_cast<std::uint32_t>(so_far.records.size());
    if (fixed_launches(options)) return std::max(launches, options.launches);
    return std::max(launches, plan.planned ? plan.pilot + plan.more : pilot_launches);
}

} // namespace

std::uint32_t most_launches_of(const Options &options) {
    if (options.precision_percent > 0) return most_launches_for_precision;
    return fixed_launches(options) ? options.launches : most_planned_launches;
}

NextLaunch launch_planner(const Options &options, LaunchPlan &plan) {
    const auto start =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    plan.precision_percent = options.precision_percent;
    return [&options, &plan, start](const LaunchesRun &so_far) -> std::optional<LaunchTurn> {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - *start).count();
        // A launch the host slowed goes again before the run plans on from it.
        if (std::optional<LaunchTurn> again = rerun_turn(options, so_far, elapsed, plan.reruns)) {
            again->of = planned_so_far(options, so_far, plan);
            return again;
        }
        return planned_turn(options, so_far, elapsed, plan);
    };
}
