// The change method, chosen by simulation on recorded launch-level figures:
// the launches' own figures of real runs of one build, drawn as old and new
// runs of five launches each. On an unchanged build the gate must pass; a
// slowed routine must be caught.
#include "hexlab/results/compare_rules.h"
#include "tests/hexlab/fixtures/draws.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern const char recorded_launch_figures[];

namespace {

// Per cell ("routine text"), every counted launch figure of every recorded run.
std::map<std::string, std::vector<double>> recorded_pools() {
    const nlohmann::json recorded = nlohmann::json::parse(recorded_launch_figures);
    std::map<std::string, std::vector<double>> pools;
    for (const nlohmann::json &run : recorded["runs"]) {
        const std::vector<bool> left_out = run["left_out"];
        for (const auto &[cell, figures] : run["cells"].items())
            for (std::size_t launch = 0; launch < figures.size(); ++launch)
                if (!figures[launch].is_null() && !(launch < left_out.size() && left_out[launch]))
                    pools[cell].push_back(figures[launch].get<double>());
    }
    return pools;
}

// A run's figure from `launches` launches drawn from the pool, times `factor`.
FileFigure drawn(Draws &draws, const std::vector<double> &pool, std::size_t launches, double factor) {
    LaunchSamples samples;
    for (std::size_t launch = 0; launch < launches; ++launch)
        samples.launches.push_back({factor * pool[std::size_t(draws.uniform() * double(pool.size()))]});
    FileFigure file;
    file.figure = figure_over_launches(samples);
    file.launches = launches;
    return file;
}

struct Outcome {
    double exit_0 = 0, exit_1 = 0; // percent of trials
    double called = 0;             // percent of trials with a gated row slower or faster
    double caught = 0;             // percent of trials with the slowed routine slower on every text
};

// trials pairs of runs; the cells of `slowed` made `factor` slower in the new
// one; gated: only slowed's rows (as its code changed), or every row.
Outcome simulate(const std::map<std::string, std::vector<double>> &pools, const std::string &slowed,
                 double factor, bool gate_on_slowed, std::size_t trials, std::uint32_t seed) {
    Draws draws(seed);
    Outcome outcome;
    for (std::size_t trial = 0; trial < trials; ++trial) {
        std::vector<RowInput> rows;
        std::vector<bool> is_slowed;
        for (const auto &[cell, pool] : pools) {
            const bool slow = cell.starts_with(slowed + " ");
            RowInput row;
            row.old_figure = drawn(draws, pool, 5, 1);
            row.new_figure = drawn(draws, pool, 5, slow ? factor : 1);
            row.in_units = row.old_figure.figure.value < 1;
            row.gated = !gate_on_slowed || slow;
            row.code = slow ? CodeChange::changed : CodeChange::unchanged;
            rows.push_back(row);
            is_slowed.push_back(slow);
        }
        std::vector<RowJudgement> judged = judge_rows(rows);
        mark_undetermined(judged, rows, 5.0);
        const int exit_code = compare_exit_code(rows, judged, false, 5.0);
        outcome.exit_0 += exit_code == 0;
        outcome.exit_1 += exit_code == 1;
        bool called = false, caught = true;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            const bool moved =
                judged[row].verdict == ChangeVerdict::slower || judged[row].verdict == ChangeVerdict::faster;
            if (!is_slowed[row]) called = called || moved;
            if (is_slowed[row]) caught = caught && judged[row].verdict == ChangeVerdict::slower;
        }
        outcome.called += called;
        outcome.caught += caught;
    }
    for (double *share : {&outcome.exit_0, &outcome.exit_1, &outcome.called, &outcome.caught})
        *share *= 100.0 / double(trials);
    return outcome;
}

TEST(ChangeMethod, OnRecordedLaunchFigures) {
    const auto pools = recorded_pools();
    ASSERT_GE(pools.size(), 80u);
    // An unchanged build, every row gated (no code changed): the gate
    // passes, though some of its wide rows lie beyond 5 % by chance, and
    // rows called slower or faster by chance stay rare.
    const Outcome unchanged = simulate(pools, "none", 1, false, 300, 1);
    std::printf("unchanged, every row gated: exit 0 in %.1f %%, exit 1 in %.1f %%, a row called in %.1f %%\n",
                unchanged.exit_0, unchanged.exit_1, unchanged.called);
    EXPECT_GE(unchanged.exit_0, 80);
    EXPECT_LE(unchanged.exit_1, 5);
    EXPECT_LE(unchanged.called, 10);
    // mrvhtodw1 54 % slower, its code changed: caught on every text.
    const Outcome slowed = simulate(pools, "mrvhtodw1", 1.54, true, 300, 2);
    std::printf("mrvhtodw1 +54 %%, gated on it: exit 1 in %.1f %%, slower on every text in %.1f %%\n",
                slowed.exit_1, slowed.caught);
    EXPECT_GE(slowed.exit_1, 95);
    EXPECT_GE(slowed.caught, 90);
    // Gating on the changed routine keeps power that testing all rows
    // together would spend: never less, at +10 %.
    const Outcome gated = simulate(pools, "mrvhtodw1", 1.10, true, 300, 3);
    const Outcome everything = simulate(pools, "mrvhtodw1", 1.10, false, 300, 3);
    std::printf(
        "mrvhtodw1 +10 %%: slower on every text in %.1f %% gated on it, %.1f %% with every row gated\n",
        gated.caught, everything.caught);
    EXPECT_GE(gated.caught, everything.caught);
}

} // namespace
