/*
 * Decides from a pilot how many more launches to run and how long each should be. pilot_cells
 * splits each cell's variance into a part between launches and a part within them, and pilot_pace
 * measures the cost of a start and the rate of rounds. plan_launches takes both, tries every
 * allowed count of equal launches in the time left, and judges each by its worst cell.
 * widest_interval_percent stands apart from the planning and reports the least precise cell of a
 * pooled result.
 */
#include "hexlab/analysis/launch_plan.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The variance of the mean over all launches of a cell's figure: the
// pilot's launches and `more` launches of `seconds` each, a launch's own
// variance falling with its length.
double variance_over_launches(const PilotCell &cell, std::uint32_t pilot, double pilot_seconds,
                              std::uint32_t more, double seconds) {
    // Longer launches shrink only the within part. Two pilot launches of 1 s and two more of 4 s,
    // with between 1 and within 4, give (2 * 5 + 2 * 2) / 16 = 0.875.
    const double pilot_part = pilot * (cell.between + cell.within);
    const double more_part = more * (cell.between + cell.within * pilot_seconds / seconds);
    const double launches = pilot + more;
    return (pilot_part + more_part) / (launches * launches);
}

// The worst relative variance over the cells, and its cell.
double worst_variance(const std::vector<PilotCell> &cells, std::uint32_t pilot, double pilot_seconds,
                      std::uint32_t more, double seconds, std::size_t &worst) {
    double most = 0;
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        // A relative variance needs a figure other than 0. If every cell is skipped, the result is
        // 0 and worst keeps the caller's value.
        if (cells[cell].figure == 0) continue;
        const double relative = variance_over_launches(cells[cell], pilot, pilot_seconds, more, seconds) /
                                (cells[cell].figure * cells[cell].figure);
        if (relative >= most) {
            most = relative;
            worst = cell;
        }
    }
    return most;
}

} // namespace

std::vector<PilotCell> pilot_cells(const PooledLaunches &pilot) {
    std::vector<PilotCell> cells;
    const Measurement &measurement = pilot.measurement;
    for (std::size_t routine = 0; routine < pilot.figures.size(); ++routine) {
        if (pilot.figures[routine].empty()) continue;
        const LaunchFigure &figure = pilot.figures[routine][0];
        std::vector<double> counted;
        for (std::size_t launch = 0; launch < figure.launch_figures.size(); ++launch)
            if (std::isfinite(figure.launch_figures[launch]) &&
                !(launch < pilot.levels.left_out.size() && pilot.levels.left_out[launch]))
                counted.push_back(figure.launch_figures[launch]);
        // A spread between launches needs at least two of them.
        if (counted.size() < 2) continue;
        PilotCell cell;
        cell.name = measurement.routines[routine]->name;
        cell.figure = figure.figure.value;
        // A 95 % half-width is about two standard errors, hence the division by 2: 4 % of a figure
        // of 10 is 0.4, an error of 0.2 and a variance of 0.04.
        const double own_error = figure.within_percent / 100 * std::fabs(cell.figure) / 2;
        cell.within = own_error * own_error;
        const double spread = aggregates_of(counted).stddev;
        // The spread of the launches' figures already holds their own error, so that is taken off.
        // A spread of 0.3 leaves 0.09 - 0.04 = 0.05; when chance makes the difference negative, it
        // counts as 0.
        cell.between = std::max(0.0, spread * spread - cell.within);
        cells.push_back(cell);
    }
    return cells;
}

PilotPace pilot_pace(const std::vector<double> &wall_seconds, const std::vector<double> &kept_seconds,
                     const std::vector<std::size_t> &kept_rounds) {
    PilotPace pace;
    std::vector<double> starts;
    double seconds = 0, rounds = 0;
    for (std::size_t launch = 0; launch < wall_seconds.size() && launch < kept_seconds.size(); ++launch) {
        // What a launch spent outside its kept rounds is the cost of starting it. The median of
        // these keeps one slow start from setting the pace.
        starts.push_back(std::max(0.0, wall_seconds[launch] - kept_seconds[launch]));
        seconds += kept_seconds[launch];
        if (launch < kept_rounds.size()) rounds += static_cast<double>(kept_rounds[launch]);
    }
    if (!starts.empty()) pace.start_seconds = median_of(starts);
    if (seconds > 0) pace.rounds_per_second = rounds / seconds;
    return pace;
}

LaunchPlan plan_launches(const std::vector<PilotCell> &cells, std::uint32_t pilot, double pilot_seconds,
                         double seconds_left, const PilotPace &pace, double starts_allowed) {
    LaunchPlan plan;
    plan.planned = true;
    plan.pilot = pilot;
    plan.pilot_seconds = pilot_seconds;
    plan.start_seconds = pace.start_seconds;
    std::uint32_t most = most_planned_launches - pilot;
    // The pilot's own starts use up part of the allowance: with 60 s allowed, 5 s a start and a
    // pilot of 3, at most 9 more launches fit.
    if (pace.start_seconds > 0)
        most = std::min<std::uint32_t>(
            most, static_cast<std::uint32_t>(std::max(0.0, starts_allowed / pace.start_seconds - pilot)));
    double shortest = shortest_launch_seconds;
    // A launch must also last long enough for least_launch_rounds at the pilot's pace, so slow
    // rounds mean fewer, longer launches.
    if (pace.rounds_per_second > 0)
        shortest = std::max(shortest, least_launch_rounds / pace.rounds_per_second);
    most = std::min<std::uint32_t>(most, static_cast<std::uint32_t>(std::max(0.0, seconds_left / shortest)));
    if (most == 0 || seconds_left <= 0) return plan;
    // Indexed by the number of further launches; entry 0 is not used.
    std::vector<double> variances(most + 1, std::numeric_limits<double>::infinity());
    std::vector<std::size_t> worst(most + 1, 0);
    double least = std::numeric_limits<double>::infinity();
    for (std::uint32_t more = 1; more <= most; ++more) {
        // The time left is shared equally, so a higher count averages out more of the variance
        // between launches while each launch gets shorter.
        variances[more] = worst_variance(cells, pilot, pilot_seconds, more, seconds_left / more, worst[more]);
        least = std::min(least, variances[more]);
    }
    plan.more = most;
    // The smallest count within the slack of the least variance wins, since further launches would
    // gain little. Without cells all variances are 0 and a single launch takes all the time.
    for (std::uint32_t more = 1; more <= most; ++more)
        if (variances[more] <= plan_variance_slack * least) {
            plan.more = more;
            break;
        }
    plan.more_seconds = seconds_left / plan.more;
    if (!cells.empty()) {
        // The cell that limits the chosen count, not the pilot alone, is named as the reason for
        // the plan.
        const PilotCell &cell = cells[worst[plan.more]];
        plan.worst = cell.name;
        const double figure = std::fabs(cell.figure);
        if (figure > 0) {
            plan.between_percent = 100 * std::sqrt(cell.between) / figure;
            plan.within_percent = 100 * std::sqrt(cell.within) / figure;
        }
    }
    return plan;
}

// The width is the longer side of the interval as a percentage of the figure, so cells of
// different sizes compare. Cells without counted launches or with a figure of 0 are passed over;
// if none is left, the result is 0 and whose is not written.
double widest_interval_percent(const PooledLaunches &launches, std::string &whose) {
    double widest = 0;
    for (std::size_t routine = 0; routine < launches.figures.size(); ++routine) {
        if (launches.figures[routine].empty()) continue;
        const LaunchFigure &figure = launches.figures[routine][0];
        const Figure &value = figure.figure;
        if (figure.launches_counted == 0 || value.value == 0) continue;
        const double half = std::max(value.value - value.low, value.high - value.value);
        const double percent = 100 * half / std::fabs(value.value);
        if (!(percent <= widest)) {
            widest = percent;
            whose = launches.measurement.routines[routine]->name;
        }
    }
    return widest;
}
