// The simulation that chose the interval method, kept as a test: samples
// drawn from distributions of the kinds hexlab meets, and the share of
// 95 % intervals that hold the figure's true value. Seeded, so that every
// run draws the same samples.
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/intervals.h"
#include "tests/hexlab/fixtures/draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// One launch of `rounds` samples.
using Generator = std::function<std::vector<double>(Draws &, std::size_t rounds)>;

struct Case {
    std::string name;
    Generator launch;
    double truth; // what the figure estimates
    std::size_t launches = 1;
    double launch_spread = 0; // a launch's level: truth + launch_spread * normal
    // Shorter runs hold too few quiet samples (8 of 40) or too few phases
    // (a cycle of slow and quiet phases lasts 67 rounds) for any figure.
    std::size_t least_rounds = 0;
};

std::vector<double> independent(Draws &draws, std::size_t rounds) {
    std::vector<double> values;
    for (std::size_t i = 0; i < rounds; ++i)
        values.push_back(100 + draws.normal());
    return values;
}

// 20 % quiet, 80 % twice as slow, as on a busy host.
std::vector<double> mostly_slow(Draws &draws, std::size_t rounds) {
    std::vector<double> values;
    for (std::size_t i = 0; i < rounds; ++i)
        values.push_back(draws.uniform() < 0.2 ? 100 + draws.normal() : 200 + 8 * draws.normal());
    return values;
}

// A Pareto tail of index 1.5 over a floor of 100: its median is 100 + 2^(2/3).
std::vector<double> heavy_tail(Draws &draws, std::size_t rounds) {
    std::vector<double> values;
    for (std::size_t i = 0; i < rounds; ++i)
        values.push_back(100 + std::pow(draws.uniform(), -1 / 1.5));
    return values;
}

// AR(1) with rho 0.6 and a standard normal marginal.
std::vector<double> serial(Draws &draws, std::size_t rounds) {
    std::vector<double> values;
    double x = draws.normal();
    for (std::size_t i = 0; i < rounds; ++i) {
        x = 0.6 * x + 0.8 * draws.normal();
        values.push_back(100 + x);
    }
    return values;
}

// Two-state Markov chain: slow phases of 20 rounds on average, 30 % of the
// time. slow_by: how much slower the slow state is.
Generator phases(double slow_by) {
    return [slow_by](Draws &draws, std::size_t rounds) {
        const double leave_slow = 1.0 / 20, leave_quiet = leave_slow * 0.3 / 0.7;
        bool slow = draws.uniform() < 0.3;
        std::vector<double> values;
        for (std::size_t i = 0; i < rounds; ++i) {
            if (draws.uniform() < (slow ? leave_slow : leave_quiet)) slow = !slow;
            values.push_back(100 + (slow ? slow_by : 0) + draws.normal());
        }
        return values;
    };
}

// The median of 0.7 N(100, 1) + 0.3 N(100 + d, 1), by bisection.
double mixture_median(double d) {
    const auto cdf = [d](double x) {
        return 0.7 * 0.5 * std::erfc(-(x - 100) / std::sqrt(2.0)) +
               0.3 * 0.5 * std::erfc(-(x - 100 - d) / std::sqrt(2.0));
    };
    double low = 90, high = 110;
    for (int i = 0; i < 100; ++i)
        (cdf((low + high) / 2) < 0.5 ? low : high) = (low + high) / 2;
    return (low + high) / 2;
}

double coverage(const Case &c, std::size_t rounds, std::uint32_t seed, std::size_t trials) {
    Draws draws(seed);
    std::size_t held = 0;
    for (std::size_t trial = 0; trial < trials; ++trial) {
        LaunchSamples samples;
        for (std::size_t launch = 0; launch < c.launches; ++launch) {
            std::vector<double> values = c.launch(draws, rounds);
            const double level = c.launch_spread * draws.normal();
            for (double &value : values)
                value += level;
            samples.launches.push_back(std::move(values));
        }
        const Figure figure = cell_figure(samples).figure;
        held += figure.low <= c.truth && c.truth <= figure.high;
    }
    return 100.0 * static_cast<double>(held) / static_cast<double>(trials);
}

TEST(Coverage, NinetyFivePercentIntervalsHoldTheTrueFigure) {
    const double median_of_tail = 100 + std::pow(2.0, 1 / 1.5);
    const std::vector<Case> cases = {
        {"independent normal", independent, 100},
        {"bimodal 85/15 (quiet mode)", bimodal, 100},
        {"20 % quiet, 80 % twice as slow (quiet mode)", mostly_slow, 100, 1, 0, 200},
        {"Pareto tail", heavy_tail, median_of_tail},
        {"AR(1) rho 0.6", serial, 100},
        {"slow phases of +50 % (quiet mode)", phases(50), 100, 1, 0, 200},
        {"slow phases of +0.5 sigma", phases(0.5), mixture_median(0.5), 1, 0, 1000},
        {"5 launches, levels spread 2 sigma, AR(1) within", serial, 100, 5, 2},
        {"3 launches, levels spread 1 sigma, bimodal within", bimodal, 100, 3, 1},
        {"10 launches, levels spread 0.2 sigma", independent, 100, 10, 0.2},
    };
    const std::size_t trials = 1000;
    for (const Case &c : cases)
        for (std::size_t rounds : {40, 200, 1000}) {
            if (rounds < c.least_rounds || (c.launches > 1 && rounds == 1000)) continue;
            const double percent = coverage(c, rounds, 20261218 + static_cast<std::uint32_t>(rounds), trials);
            std::printf("%-50s %5zu rounds x %2zu: %5.1f %%\n", c.name.c_str(), rounds, c.launches, percent);
            EXPECT_GE(percent, 93) << c.name << ", " << rounds << " rounds";
            EXPECT_LE(percent, 97) << c.name << ", " << rounds << " rounds";
        }
}

// A run of `rounds` rounds of the calibration chain and five routines on
// one text: the chain's ticks per cycle spread by chain_noise, each
// routine's samples by cell_noise (fractions, AR(1) with rho 0.5), and in
// slow rounds every routine slow_by slower and the chain chain_slow_by.
struct Host {
    double chain_noise = 0.002, cell_noise = 0.01;
    double slow_share = 0; // of rounds, in phases of 20 rounds on average
    double slow_by = 0, chain_slow_by = 0;
};

// slow_rounds: how many rounds the host made slow; slow_marks: which.
Measurement simulated_run(Draws &draws, const Host &host, std::size_t rounds, std::size_t &slow_rounds,
                          std::vector<bool> *slow_marks = nullptr) {
    slow_rounds = 0;
    Measurement measurement;
    measurement.short_chain_adds = measurement.short_wide_adds = 1000;
    measurement.long_chain_adds = measurement.long_wide_adds = 11000;
    const double leave_slow = 1.0 / 20;
    const double leave_quiet = host.slow_share > 0 ? leave_slow * host.slow_share / (1 - host.slow_share) : 0;
    bool slow = draws.uniform() < host.slow_share;
    std::vector<double> noise(6, 0);
    std::vector<Cell> cells(5);
    measurement.null_ticks.resize(1);
    for (std::size_t round = 0; round < rounds; ++round) {
        if (draws.uniform() < (slow ? leave_slow : leave_quiet)) slow = !slow;
        slow_rounds += slow;
        if (slow_marks) slow_marks->push_back(slow);
        for (double &x : noise)
            x = 0.5 * x + 0.866 * draws.normal();
        const double per_cycle =
            0.7238 * (1 + host.chain_noise * noise[5]) * (slow ? 1 + host.chain_slow_by : 1);
        measurement.chain.push_back(
            {1000, 1000 + static_cast<std::uint64_t>(std::llround(per_cycle * 10000))});
        measurement.wide_adds.push_back({1000, 2830}); // 3.96 a cycle: a core of its own
        measurement.null_ticks[0].push_back(100);
        for (std::size_t cell = 0; cell < cells.size(); ++cell) {
            const double ticks = (1000 + 500 * double(cell)) * (1 + host.cell_noise * noise[cell]) *
                                 (slow ? 1 + host.slow_by : 1);
            cells[cell].ticks.push_back(static_cast<std::uint64_t>(std::llround(ticks)));
        }
    }
    for (Cell &cell : cells) {
        cell.calls = 100;
        measurement.cells.push_back({cell});
    }
    measurement.null_calls = measurement.null_short_calls = {100};
    measurement.null_short_ticks = {{}};
    return measurement;
}

// How far the host's slow rounds, counted, move a typical cell's median: the
// median over the cells of their medians with them over those without.
double true_shift_percent(const Measurement &measurement, const std::vector<bool> &slow) {
    std::vector<double> shifts;
    for (const auto &row : measurement.cells) {
        std::vector<double> all, quiet;
        for (std::size_t round = 0; round < row[0].ticks.size(); ++round) {
            all.push_back(double(row[0].ticks[round]));
            if (!slow[round]) quiet.push_back(all.back());
        }
        if (!quiet.empty()) shifts.push_back(100 * (median_of(all) / median_of(quiet) - 1));
    }
    return shifts.empty() ? 0 : median_of(shifts);
}

// The share of runs that the mark calls busy, of those where the host was
// slow in at least busy_share_to_warn of the rounds and counting them would
// move the figures by least_shift_to_mark_percent when `slow_host`, else of
// all.
constexpr double least_shift_to_mark_percent = 0.5;
double busy_run_percent(const Host &host, bool slow_host, std::size_t rounds, std::uint32_t seed,
                        std::size_t runs) {
    Draws draws(seed);
    std::size_t busy = 0, counted = 0;
    for (std::size_t run = 0; run < runs; ++run) {
        std::size_t slow_rounds = 0;
        std::vector<bool> slow;
        const Measurement measurement = simulated_run(draws, host, rounds, slow_rounds, &slow);
        if (slow_host && (double(slow_rounds) < busy_share_to_warn * double(rounds) ||
                          true_shift_percent(measurement, slow) < least_shift_to_mark_percent))
            continue;
        ++counted;
        busy += busy_rounds_of(measurement).machine_busy();
    }
    return 100.0 * static_cast<double>(busy) / static_cast<double>(counted);
}

TEST(BusyMark, RarelyOnStationaryNoiseAndAlwaysOnSlowPhases) {
    const struct {
        std::string name;
        Host host;
        // The mark must be on in at least `least` % of the runs where the
        // host was slow in at least 5 % of rounds and that moved the figures
        // (busy_run_percent), else in at most 5 % of runs.
        bool busy;
        double least = 95;
    } cases[] = {
        {"stationary, chain 0.2 %, routines 1 %", {0.002, 0.01}, false},
        {"stationary, chain 1 %, routines 3 %", {0.01, 0.03}, false},
        {"stationary, chain 0.01 %, routines 0.2 %", {0.0001, 0.002}, false},
        {"slow phases 30 %: routines +50 %, chain +2 %", {0.002, 0.01, 0.3, 0.5, 0.02}, true},
        // Slow by 5 %, five times the routines' own spread: in a short run
        // the field misses some of the slow rounds and the share marked can
        // fall below 5 %.
        {"slow phases 30 %: routines +5 %, chain unmoved", {0.002, 0.01, 0.3, 0.05, 0}, true, 90},
        {"mostly slow (80 %): routines twice as slow, chain +5 %", {0.002, 0.01, 0.8, 1.0, 0.05}, true},
    };
    for (const auto &c : cases)
        for (std::size_t rounds : {200, 1000}) {
            const double percent =
                busy_run_percent(c.host, c.busy, rounds, 7 + static_cast<std::uint32_t>(rounds), 200);
            std::printf("%-58s %5zu rounds: busy in %5.1f %% of runs\n", c.name.c_str(), rounds, percent);
            if (c.busy)
                EXPECT_GE(percent, c.least) << c.name << ", " << rounds << " rounds";
            else
                EXPECT_LE(percent, 5) << c.name << ", " << rounds << " rounds";
        }
}

} // namespace
