// How many launches a run takes and how long each: a pilot of a few short
// launches estimates, cell by cell on the first text, the variance of a
// launch's figure between launches and within one (two levels, as in
// Kalibera and Jones), and the rest of the time goes to the number and
// length of launches that make the worst cell's figure over launches the
// most precise, given what a launch costs to start.
#pragma once

#include "hexlab/analysis/launch_reruns.h"
#include "hexlab/analysis/launches.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint32_t pilot_launches = 3;
// The pilot's launches share this part of the run's time.
constexpr double pilot_share_of_time = 0.3;
// Starting launches may cost this part of the run's time: half of 5 s, so
// that a default run stays within 10 s with Wine's 0.45 s a launch.
constexpr double launch_starts_share_of_time = 0.5;
constexpr std::uint32_t most_planned_launches = 20;
constexpr double shortest_launch_seconds = 0.1;
// A launch keeps at least this many rounds, by the pilot's pace, so that its
// busy rounds can be told from enough quiet ones (least_quiet_rounds) when
// more than half of them are busy. (150, before each sample ran its loop
// twice, cost as much time and left a default run 2 launches after its
// pilot, where launches buy most.)
constexpr double least_launch_rounds = 75;
// Of the plans within this factor of the least variance, the one with the
// fewest launches: launches cost time to start and buy little more.
constexpr double plan_variance_slack = 1.1;
// The most launches --precision goes on to.
constexpr std::uint32_t most_launches_for_precision = 100;

// One cell's variances in the pilot, in the figure's units squared.
struct PilotCell {
    std::string name;
    double figure = 0;
    double between = 0; // of a launch's figure between launches, beyond its own
    double within = 0;  // of a launch's own figure at the pilot's length
};

// Per routine timed on the first text, its variances over the launches
// counted (at least two of them), the within part from each launch's own
// interval half-width (about two standard errors).
std::vector<PilotCell> pilot_cells(const PooledLaunches &pilot);

struct LaunchPlan {
    bool planned = false; // false: the launches as asked with --launches
    std::uint32_t pilot = 0;
    double pilot_seconds = 0; // each
    std::uint32_t more = 0;
    double more_seconds = 0;         // each
    double start_seconds = 0;        // what a launch cost beyond its rounds, in the pilot
    std::string worst;               // the cell whose variance chose the plan
    double between_percent = 0;      // its standard deviations, % of its figure
    double within_percent = 0;       // within a launch of the pilot's length
    double precision_percent = 0;    // --precision; 0: not asked
    std::uint32_t for_precision = 0; // launches added for it
    bool precision_met = false;
    double widest_percent = 0; // the widest interval on the first text at the end, half-width in %
    std::string widest;        // its cell
    bool time_cap_reached = false;
    LaunchReruns reruns; // launches the host slowed, run again or kept
};

// What the pilot's launches cost and how fast they went.
struct PilotPace {
    double start_seconds = 0;     // a launch's cost beyond its kept rounds
    double rounds_per_second = 0; // of kept rounds; 0: not known
};

// The launches after the pilot: `seconds_left` of rounds shared by 1 to
// most_planned_launches - pilot launches of at least shortest_launch_seconds
// and least_launch_rounds, each costing the pace's start to start, within
// `starts_allowed` seconds of starts in all.
LaunchPlan plan_launches(const std::vector<PilotCell> &cells, std::uint32_t pilot, double pilot_seconds,
                         double seconds_left, const PilotPace &pace, double starts_allowed);

// The pace of the pilot's launches: the median cost of a start, and the
// kept rounds a second over all of them.
PilotPace pilot_pace(const std::vector<double> &wall_seconds, const std::vector<double> &kept_seconds,
                     const std::vector<std::size_t> &kept_rounds);

// The widest 95 % interval on the first text of the routines timed, as its
// half-width in % of the figure, and whose it is.
double widest_interval_percent(const PooledLaunches &launches, std::string &whose);
