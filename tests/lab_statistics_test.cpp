#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/ranking.h"
#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/options.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// 200 samples around `centre`, spread by a fixed pattern of +-0.5 %, so that
// the answers below are the same on every run; another phase gives the same
// set in another order.
std::vector<double> steady(double centre, std::size_t count = 200, double phase = 0) {
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(centre * (1 + 0.005 * std::sin(static_cast<double>(i) * 2.3999 + phase)));
    return values;
}

// The same with every tenth sample lifted by half, as an interrupt would.
std::vector<double> with_spikes(std::vector<double> values) {
    for (std::size_t i = 0; i < values.size(); i += 10)
        values[i] *= 1.5;
    return values;
}

TEST(Inference, OutlierRuleMarksOnlyHighSpikes) {
    const struct {
        std::vector<double> values;
        std::vector<bool> marks;
    } cases[] = {
        {{100, 100, 100, 100}, {false, false, false, false}},
        {{100, 101, 99, 100, 102, 100, 150, 300}, {false, false, false, false, false, false, true, true}},
        {{100, 101, 99, 100, 50}, {false, false, false, false, false}}, // a disturbance never saves time
        // All but one agree to the tick: the least spread keeps 100.3, not 101.
        {{100, 100, 100, 100, 100, 100.3, 101}, {false, false, false, false, false, false, true}},
        {{}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        EXPECT_EQ(outlier_marks(c.values), c.marks);
    }
    const std::vector<bool> marks = outlier_marks(with_spikes(steady(10)));
    for (std::size_t i = 0; i < marks.size(); ++i)
        EXPECT_EQ(marks[i], i % 10 == 0) << i;
}

TEST(Inference, QuantileIntervalsFromOrderStatistics) {
    std::vector<double> one_to_ten, one_to_hundred;
    for (int i = 1; i <= 100; ++i)
        (i <= 10 ? one_to_ten : one_to_hundred).push_back(i);
    one_to_hundred.insert(one_to_hundred.begin(), one_to_ten.begin(), one_to_ten.end());
    const struct {
        std::vector<double> values;
        double p, estimate, low, high;
        bool exact;
    } cases[] = {
        {one_to_ten, 0.5, 5.5, 2, 9, true},     // the 2nd and 9th of ten: 97.9 %
        {{5, 1, 4, 2, 3}, 0.5, 3, 1, 5, false}, // five values cannot give 95 %
        {{7}, 0.5, 7, 7, 7, false},
        {one_to_hundred, 0.1, 10, 5, 17, true},
        {{2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 0.5, 2, 2, 2, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values) + " p " + std::to_string(c.p));
        const Interval interval = quantile_interval(c.values, c.p);
        EXPECT_DOUBLE_EQ(interval.estimate, c.estimate);
        EXPECT_DOUBLE_EQ(interval.low, c.low);
        EXPECT_DOUBLE_EQ(interval.high, c.high);
        EXPECT_EQ(interval.exact, c.exact);
    }
    // Spikes in a tenth of the samples move the median's interval by little.
    const Interval clean = quantile_interval(steady(10), 0.5);
    const Interval spiked = quantile_interval(with_spikes(steady(10)), 0.5);
    EXPECT_LT(clean.high - clean.low, 0.03);
    EXPECT_NEAR(spiked.estimate, clean.estimate, 0.01);
    EXPECT_LT(spiked.high - spiked.low, 0.04);
}

TEST(Inference, HolmsAdjustment) {
    const std::vector<double> adjusted = holm_adjusted({0.01, 0.04, 0.03});
    EXPECT_NEAR(adjusted[0], 0.03, 1e-12);
    EXPECT_NEAR(adjusted[1], 0.06, 1e-12); // never below a smaller p's adjustment
    EXPECT_NEAR(adjusted[2], 0.06, 1e-12);
    EXPECT_DOUBLE_EQ(holm_adjusted({0.9, 0.8})[0], 1);
}

std::map<std::size_t, std::size_t> ranks_of(const std::vector<std::vector<double>> &per_round) {
    std::map<std::size_t, std::size_t> rank_of;
    for (const Ranked &entry : rank_contestants(per_round))
        rank_of[entry.contestant] = entry.rank;
    return rank_of;
}

// 200 rounds of `base`, plus `shift` and a batch's own step: batch k (of
// ten rounds) lies `step` above or below, by the sign of k's place in
// `pattern`, so that each batch's median and the spread of the batches are
// known exactly.
std::vector<double> batched(double base, double shift, double step, const std::string &pattern) {
    std::vector<double> rounds;
    for (std::size_t round = 0; round < 200; ++round)
        rounds.push_back(base + shift + (pattern[round / 10] == '+' ? step : -step));
    return rounds;
}

TEST(Ranking, TiesShareARankAndAShiftPartsThem) {
    // Per round: a and b are the same set, c 10 % above, d of a's
    // distribution in another order.
    const std::vector<double> a = steady(10), c = steady(11), d = steady(10, 200, 1);
    const auto ranked = rank_contestants({c, a, a, d});
    ASSERT_EQ(ranked.size(), 4u);
    const auto rank_of = ranks_of({c, a, a, d});
    EXPECT_EQ(rank_of.at(1), 1u);
    EXPECT_EQ(rank_of.at(2), 1u);
    EXPECT_EQ(rank_of.at(3), 1u);
    EXPECT_EQ(rank_of.at(0), 4u);
    EXPECT_EQ(ranked.back().contestant, 0u);
    // Mirrored: the same answer with the sets given the other way round.
    EXPECT_EQ(ranks_of({a, c}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 2}}));
    EXPECT_EQ(ranks_of({c, a}), (std::map<std::size_t, std::size_t>{{0, 2}, {1, 1}}));

    // Rounds left out (NaN) are skipped; a lone contestant is first.
    std::vector<double> gaps = c;
    gaps[0] = std::nan("");
    EXPECT_EQ(rank_contestants({gaps, a})[1].rank, 2u);
    EXPECT_EQ(rank_contestants({{5}}).front().rank, 1u);
}

TEST(Ranking, RanksPartFromTheRanksFirstAfterHolmAndOnlyInTheOrdersDirection) {
    const std::string alternating = "+-+-+-+-+-+-+-+-+-+-";
    // b and c lie 0.3 above a, with batches 0.4 apart: t = 0.3 sqrt(19) / 0.4
    // = 3.27 on 19 degrees of freedom, p = 0.004 for each, 0.012 after
    // Holm's correction for three pairs: all tie.
    const std::vector<double> flat = batched(10, 0, 0, alternating);
    const std::vector<double> b = batched(10, 0.3, 0.4, alternating);
    const std::string flipped = "-+-+-+-+-+-+-+-+-+-+";
    const std::vector<double> c = batched(10, 0.3, 0.4, flipped);
    EXPECT_EQ(ranks_of({flat, b, c}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}, {2, 1}}));
    // Without c there is one pair, which the correction leaves at 0.004.
    EXPECT_EQ(ranks_of({flat, b}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 2}}));

    // A = B and B = C, but A < C: C opens a rank against A, the rank's
    // first, not against B, the one before it.
    const std::vector<double> near_a = batched(10, 0.2, 0.4, alternating);
    const std::vector<double> near_b = batched(10, 0.6, 0.4, flipped);
    EXPECT_EQ(ranks_of({flat, near_a, near_b}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}, {2, 3}}));

    // x is cheaper by its own rounds (10 against y's 11), but in the 100
    // rounds both keep y is cheaper every time: the test and the order
    // disagree, and nothing parts them.
    std::vector<double> x(300, 10), y(300, 11);
    for (std::size_t round = 0; round < 100; ++round)
        y[round] = 9;
    for (std::size_t round = 100; round < 300; ++round)
        x[round] = std::nan("");
    EXPECT_EQ(ranks_of({x, y}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}}));
}

// A coarse counter: three routines at the same figure, each a step above it
// in different rounds. The rounds part them, the figures cannot: one rank.
TEST(Ranking, EqualFiguresShareARankWhateverTheRoundsSay) {
    std::vector<double> low(40, 26), some_high(40, 26), other_high(40, 26);
    for (std::size_t round = 0; round < 15; ++round) {
        some_high[round] = 52;
        other_high[39 - round] = 52;
    }
    const auto ranked = rank_contestants({low, some_high, other_high});
    for (const Ranked &entry : ranked)
        EXPECT_EQ(entry.rank, 1u) << entry.contestant;
}

// A measurement of one routine on one text over `rounds` rounds, where the
// rounds in `busy` ran 3 % slower clocks and 40 % slower samples, and those
// in `slow_routines` slower samples with the clock unmoved.
Measurement busy_measurement(std::size_t rounds, const std::vector<std::size_t> &busy,
                             const std::vector<std::size_t> &slow_routines = {}) {
    Measurement measurement;
    Cell cell;
    cell.value = 0;
    cell.calls = 100;
    measurement.short_chain_adds = measurement.short_wide_adds = 1000;
    measurement.long_chain_adds = measurement.long_wide_adds = 11000;
    for (std::size_t round = 0; round < rounds; ++round) {
        const bool slow = std::find(busy.begin(), busy.end(), round) != busy.end();
        const bool slow_cell =
            slow || std::find(slow_routines.begin(), slow_routines.end(), round) != slow_routines.end();
        cell.ticks.push_back(slow_cell ? 1400 : 1000 + round % 3);
        measurement.chain.push_back({1000, 1000 + (slow ? 7450u : 7238u)});
        // Round 30's wide adds are slow; the routines are not.
        measurement.wide_adds.push_back({1000, 1000 + (round == 30 ? 3000u : 2000u)});
        measurement.null_ticks.resize(1);
        measurement.null_ticks[0].push_back(slow ? 130 : 100);
    }
    measurement.cells = {{cell}};
    measurement.null_calls = measurement.null_short_calls = {100};
    measurement.null_short_ticks = {{}};
    return measurement;
}

TEST(Analysis, BusyRoundsAreFoundAndLeftOutWhereEnoughQuietOnesRemain) {
    const Measurement measurement = busy_measurement(40, {3, 7, 20, 21, 22});
    const Calibration all = calibrate(measurement);
    const Busyness busyness = find_busy_rounds(measurement, all.ticks_per_cycle);
    EXPECT_EQ(busyness.busy_rounds, 5u);
    EXPECT_EQ(busyness.busy_by_chain, 5u);
    EXPECT_EQ(busyness.busy_by_field, 5u); // every routine was slower in them
    EXPECT_EQ(busyness.busy_by_wide, 1u);
    EXPECT_TRUE(busyness.busy[20] && !busyness.busy[19]);
    EXPECT_FALSE(busyness.busy[30]); // the wide adds alone mark nothing
    EXPECT_NEAR(busyness.chain_floor, 0.7238, 1e-9);
    EXPECT_NEAR(busyness.chain_excess_percent, 100 * (0.745 / 0.7238 - 1), 1e-6);
    EXPECT_TRUE(busyness.enough_quiet());

    const auto costs = cell_costs(measurement, busyness.busy);
    const CellCost &cost = costs[0][0];
    EXPECT_EQ(cost.busy_left_out, 5u);
    EXPECT_FALSE(cost.few_quiet);
    EXPECT_EQ(cost.outliers, 0u);
    EXPECT_NEAR(cost.estimate.estimate, 9.01, 1e-9); // (1001 - 100) / 100
    EXPECT_NEAR(calibrate(measurement, busyness.busy).summary.median, 0.7238, 1e-9);

    // Too few quiet rounds: all are taken and the figure is marked.
    const Measurement short_run = busy_measurement(20, {3});
    const Busyness few = find_busy_rounds(short_run, calibrate(short_run).ticks_per_cycle);
    const CellCost &marked = cell_costs(short_run, few.busy)[0][0];
    EXPECT_EQ(few.busy_rounds, 1u);
    EXPECT_FALSE(few.enough_quiet());
    EXPECT_TRUE(marked.few_quiet);
    EXPECT_EQ(marked.busy_left_out, 0u);
    EXPECT_EQ(marked.outliers, 1u); // the slow sample still stands out

    // Exactly 30 quiet rounds are enough; 29 are not.
    for (const auto &[rounds, enough] : {std::pair<std::size_t, bool>{35, true}, {34, false}}) {
        const Measurement run = busy_measurement(rounds, {0, 1, 2, 3, 4});
        const Busyness marks = find_busy_rounds(run, calibrate(run).ticks_per_cycle);
        EXPECT_EQ(marks.busy_rounds, 5u);
        EXPECT_EQ(marks.enough_quiet(), enough) << rounds;
        EXPECT_EQ(cell_costs(run, marks.busy)[0][0].busy_left_out, enough ? 5u : 0u) << rounds;
    }

    // A slow phase that the clock does not show is marked by the routines.
    const Measurement unseen = busy_measurement(40, {}, {10, 11});
    const Busyness by_field = find_busy_rounds(unseen, calibrate(unseen).ticks_per_cycle);
    EXPECT_EQ(by_field.busy_by_chain, 0u);
    EXPECT_EQ(by_field.busy_rounds, 2u);
    EXPECT_TRUE(by_field.busy[10] && by_field.busy[11]);

    // A steady machine has no busy rounds: 0.7238 ticks a cycle, 0.2 a wide
    // add, so 3.6 wide adds a cycle.
    Measurement quiet = busy_measurement(40, {});
    const Busyness steady_run = find_busy_rounds(quiet, calibrate(quiet).ticks_per_cycle);
    EXPECT_EQ(steady_run.busy_rounds, 0u);
    EXPECT_NEAR(steady_run.wide_adds_per_cycle, 3.619, 1e-3);
    EXPECT_FALSE(steady_run.machine_busy());

    // A whole run on a core shared with a busy thread: steady, but the wide
    // adds run at half their rate.
    for (ProbeSample &sample : quiet.wide_adds)
        sample.long_ticks = sample.short_ticks + 4000;
    const Busyness shared = find_busy_rounds(quiet, calibrate(quiet).ticks_per_cycle);
    EXPECT_EQ(shared.busy_rounds, 0u);
    EXPECT_TRUE(shared.core_shared());
    EXPECT_TRUE(shared.machine_busy());
}

// A launch slow throughout, or a slow spell that neither the clock nor the
// field shows: the reference routine timed after each round does, in core
// cycles by the launch's calibration, against the quickest round, the run's
// or the launch's own. A round whose chain an interrupt hit does not make
// its reference the quickest.
TEST(Analysis, TheProcessorWatchMarksRoundsSlowAgainstTheQuickestRound) {
    Measurement watched = busy_measurement(40, {});
    watched.chain[3].long_ticks += 100000; // ten times the ticks per cycle, in that round alone
    watched.round_reference_ticks.assign(40, 16.2);
    watched.round_reference_ticks[0] = 16.0;
    for (std::size_t round : {5, 6, 7})
        watched.round_reference_ticks[round] = 16.0 * slow_round_factor + 0.01;
    watched.round_reference_ticks[8] = 16.0 * slow_round_factor - 0.01;
    const Busyness marks = find_busy_rounds(watched, calibrate(watched).ticks_per_cycle);
    EXPECT_EQ(marks.busy_by_watch, 3u);
    EXPECT_TRUE(marks.busy[5] && marks.busy[7] && !marks.busy[8]);
    EXPECT_TRUE(marks.busy[3]); // by the chain, not by the watch
    EXPECT_EQ(marks.busy_rounds, 4u);
    EXPECT_TRUE(marks.machine_busy());

    // Another launch's quicker round, in cycles, makes this whole launch slow.
    const Busyness against_run = find_busy_rounds(watched, calibrate(watched).ticks_per_cycle, 10.0);
    EXPECT_EQ(against_run.busy_by_watch, 40u);
    EXPECT_FALSE(against_run.enough_quiet());

    // Without the watch's rounds nothing is marked by it; a launch that went
    // on to its limit for quiet rounds makes the machine busy however its
    // rounds look.
    Measurement unwatched = watched;
    unwatched.round_reference_ticks.clear();
    EXPECT_EQ(find_busy_rounds(unwatched, calibrate(unwatched).ticks_per_cycle).busy_by_watch, 0u);
    Measurement short_of_quiet = busy_measurement(40, {});
    short_of_quiet.too_few_quiet = true;
    const Busyness gave_up = find_busy_rounds(short_of_quiet, calibrate(short_of_quiet).ticks_per_cycle);
    EXPECT_EQ(gave_up.busy_rounds, 0u);
    EXPECT_TRUE(gave_up.machine_busy());
}

// A probe's rounds: 21 at 1, 20 each at 1 -+ 0.001 (a MAD of 0.001), two
// far below, and the two values under test: the level is the median, 1, the
// limit 4 scaled MADs above it (1.00593), or 0.3 % where the spread is less.
TEST(Analysis, BusyLimitAtItsBoundaries) {
    const struct {
        double spread, value;
        bool busy;
    } cases[] = {
        {0.001, 1.005, false}, // 5 MADs: below 4 x 1.4826 of them
        {0.001, 1.0065, true},
        {0, 1.0029, false}, // no spread: the least margin, 0.3 %
        {0, 1.0031, true},
    };
    for (const auto &c : cases) {
        std::vector<double> signal(21, 1.0);
        signal.insert(signal.end(), 20, 1 - c.spread);
        signal.insert(signal.end(), 20, 1 + c.spread);
        signal.insert(signal.end(), {0.99, 0.99, c.value, 1.01});
        const std::vector<bool> marks = busy_marks(signal);
        EXPECT_EQ(marks[signal.size() - 2], c.busy) << c.spread << " " << c.value;
        EXPECT_TRUE(marks.back());
        EXPECT_EQ(std::count(marks.begin(), marks.end(), true), c.busy ? 2 : 1);
    }
}

TEST(Analysis, NullCostIsInterpolatedBetweenItsTwoCallCounts) {
    Measurement measurement = busy_measurement(3, {});
    measurement.cells[0][0].calls = 150;
    measurement.cells[0][0].ticks = {2000, 2000, 2000};
    measurement.null_calls = {200};
    measurement.null_ticks = {{300, 300, 300}}; // 100 + 1 a call
    measurement.null_short_calls = {100};
    measurement.null_short_ticks = {{200, 200, 200}};
    EXPECT_NEAR(cell_costs(measurement)[0][0].estimate.estimate, (2000.0 - 250) / 150, 1e-9);
}

// `count` launches of `n` samples around `centre`, launch l lifted by
// levels[l % size] (a fraction).
LaunchSamples launched(double centre, std::size_t count, std::size_t n = 200,
                       const std::vector<double> &levels = {0, 0.001, -0.001}) {
    LaunchSamples samples;
    for (std::size_t launch = 0; launch < count; ++launch)
        samples.launches.push_back(steady(centre * (1 + levels[launch % levels.size()]), n, double(launch)));
    return samples;
}

TEST(Compare, VerdictsOnKnownSets) {
    const struct {
        std::string name;
        LaunchSamples old_samples, new_samples;
        std::string verdict;
    } cases[] = {
        {"one distribution", launched(10, 3), launched(10, 3), "same"},
        {"10 % slower", launched(10, 3), launched(11, 3), "slower"},
        {"10 % faster", launched(11, 3), launched(10, 3), "faster"},
        {"0.5 %: clear, but inside the noise threshold", launched(10, 3), launched(10.05, 3), "same"},
        {"launch levels 5 % apart: the interval reaches past the threshold",
         launched(10, 3, 200, {0, 0.05, -0.05}), launched(10.1, 3, 200, {0, 0.05, -0.05}), "inconclusive"},
        {"one launch each, 10 % slower: could be a launch level", launched(10, 1), launched(11, 1),
         "inconclusive"},
        {"one launch each, 30 % slower", launched(10, 1), launched(13, 1), "inconclusive"},
        {"one launch against three, one distribution", launched(10, 1), launched(10, 3), "inconclusive"},
        {"too few samples", {{{10, 12, 11}}}, {{{11, 13, 12}}}, "inconclusive"},
    };
    for (const auto &c : cases) {
        const Comparison comparison = compare_figures(c.old_samples, c.new_samples);
        EXPECT_EQ(comparison.verdict, c.verdict)
            << c.name << ": " << comparison.change.percent << "% (" << comparison.change.low << " .. "
            << comparison.change.high << ") " << comparison.reason;
        EXPECT_EQ(comparison.reason.empty(), c.verdict != "inconclusive") << c.name;
    }
    const Comparison shift = compare_figures(launched(10, 3), launched(11, 3));
    EXPECT_NEAR(shift.change.percent, 10, 0.1);
    EXPECT_LT(shift.change.low, shift.change.percent);
    EXPECT_GT(shift.change.high, shift.change.percent);
    EXPECT_GT(shift.change.low, 9); // launches 0.1 % apart: a narrow interval
    EXPECT_DOUBLE_EQ(shift.old_figure.degrees_of_freedom, 2);

    // Launches 1 % apart, 3 % slower: t = 3.7 on 4 degrees of freedom. Clear
    // for one row; not when 100 rows must hold together (t = 10.3).
    const LaunchSamples spread_old = launched(10, 3, 200, {0, 0.01, -0.01});
    const LaunchSamples spread_new = launched(10.3, 3, 200, {0, 0.01, -0.01});
    EXPECT_EQ(compare_figures(spread_old, spread_new, 1).verdict, "slower");
    const Comparison many = compare_figures(spread_old, spread_new, 100);
    EXPECT_EQ(many.verdict, "inconclusive");
    EXPECT_DOUBLE_EQ(many.confidence, 1 - 0.05 / 100);
}

// Below one unit the change is judged in the unit: 0.005 -> 0.03 cycles is
// +2.5 % of one cycle, not +500 % of nearly nothing; a net figure at or
// below zero is judged too. Ratios (not absolute) keep their percentages.
TEST(Compare, ChangesNearNothingAreJudgedInTheUnit) {
    const struct {
        std::string name;
        double old_centre, new_centre;
        bool absolute;
        bool in_units;
        double percent;
        std::string verdict;
    } cases[] = {
        {"near nothing, slower", 0.005, 0.03, true, true, 2.5, "slower"},
        {"near nothing, inside 1 % of one unit", 0.005, 0.01, true, true, 0.5, "same"},
        {"from below zero", -0.02, 0.02, true, true, 4, "slower"},
        {"one unit and above: in percent", 1, 1.05, true, false, 5, "slower"},
        {"a ratio below one stays in percent", 0.5, 0.55, false, false, 10, "slower"},
    };
    for (const auto &c : cases) {
        // Additive noise, so that a figure at zero has some too.
        auto around = [](double centre) {
            LaunchSamples samples = launched(1, 3);
            for (auto &launch : samples.launches)
                for (double &value : launch)
                    value = value - 1 + centre;
            return samples;
        };
        const Comparison comparison =
            compare_figures(around(c.old_centre), around(c.new_centre), 1, c.absolute);
        EXPECT_EQ(comparison.in_units, c.in_units) << c.name;
        EXPECT_NEAR(comparison.change.percent, c.percent, 0.01 * c.percent + 0.05) << c.name;
        EXPECT_LT(comparison.change.low, comparison.change.percent) << c.name;
        EXPECT_GT(comparison.change.high, comparison.change.percent) << c.name;
        EXPECT_EQ(comparison.verdict, c.verdict) << c.name << ": " << comparison.reason;
    }
}

TEST(Compare, TheGateFailsOnARoutineRightBeforeAndWrongOrGoneNow) {
    const CellStates old_cells = {{{"a", "1"}, {false, true}},  {{"a", "2"}, {false, true}},
                                  {{"b", "1"}, {false, true}},  {{"c", "1"}, {true, false}},
                                  {{"d", "1"}, {false, false}}, {{"e", "1"}, {false, true}}};
    const struct {
        CellStates new_cells;
        std::vector<std::string> lost;
    } cases[] = {
        {old_cells, {}},
        {{{{"a", "1"}, {false, true}}, {{"b", "1"}, {false, true}}, {{"e", "1"}, {false, true}}},
         {}}, // a text not timed again is no failure
        {{{{"a", "1"}, {true, false}}, {{"a", "2"}, {false, true}}, {{"b", "1"}, {false, false}}},
         {"a on \"1\" WRONG now", "b on \"1\" has no kept sample now", "e missing now"}},
        {{{{"c", "1"}, {true, false}},
          {{"d", "1"}, {true, false}},
          {{"a", "1"}, {false, true}},
          {{"b", "1"}, {false, true}},
          {{"e", "1"}, {false, true}}},
         {"d on \"1\" WRONG now"}}, // untimed before, wrong now; wrong in both is no news
    };
    for (const auto &c : cases)
        EXPECT_EQ(lost_in_new(old_cells, c.new_cells), c.lost);
}

// A hexlab result file: per routine on "A", `launches` launches of
// `samples` samples around its cost, times `slowdown` (every routine alike).
struct FileSpec {
    std::vector<std::pair<std::string, double>> routines;
    std::size_t launches = 3;
    double slowdown = 1;
    bool busy = false;
    std::size_t samples = 50;
    int schema = json_schema_version;
    bool launches_object = false; // the header's launches as {"count": N, ...}
};

std::string result_file(const FileSpec &spec) {
    nlohmann::json results = nlohmann::json::array();
    for (const auto &[routine, cost] : spec.routines) {
        std::vector<double> net;
        std::vector<std::size_t> launch;
        for (std::size_t l = 0; l < spec.launches; ++l)
            for (double value :
                 steady(cost * spec.slowdown * (1 + 0.001 * double(l % 3)), spec.samples, double(l))) {
                net.push_back(value);
                launch.push_back(l);
            }
        results.push_back({{"routine", routine},
                           {"text", "A"},
                           {"check", "ok"},
                           {"net_ticks_per_call", net},
                           {"launch", launch}});
    }
    const nlohmann::json launches =
        spec.launches_object ? nlohmann::json{{"count", spec.launches}} : nlohmann::json(spec.launches);
    const nlohmann::json header = {{"processor", "P"},
                                   {"launches", launches},
                                   {"busy", {{"machine_busy", spec.busy}}},
                                   {"calibration", {{"usable", true}, {"ticks_per_cycle", 0.5}}}};
    return nlohmann::json{
        {"program", "hexlab"}, {"schema_version", spec.schema}, {"header", header}, {"results", results}}
        .dump();
}

std::string result_file(const std::string &routine, double cost, int schema = json_schema_version) {
    FileSpec spec;
    spec.routines = {{routine, cost}, {"base", 5}};
    spec.schema = schema;
    return result_file(spec);
}

TEST(Compare, ExitCodesForVerdictsAndForFilesItCannotRead) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "hexlab-compare-test";
    std::filesystem::create_directories(folder);
    const std::map<std::string, std::string> files = {
        {"old.json", result_file("v_htodw", 10)},
        {"same.json", result_file("v_htodw", 10)},
        {"slower.json", result_file("v_htodw", 11)},
        {"other.json", result_file(FileSpec{{{"p_htodw", 10}}})},
        {"busy.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1, true})},
        {"busy-slower.json", result_file(FileSpec{{{"v_htodw", 11}, {"base", 5}}, 3, 1, true})},
        {"few.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1, false, 3})},
        {"one-launch.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 1})},
        {"launches-object.json",
         result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1, false, 50, json_schema_version, true})},
        {"one-launch-slower.json", result_file(FileSpec{{{"v_htodw", 13}, {"base", 5}}, 1})},
        // Every routine 20 % slower, as a busy host makes them: relative to
        // base, v_htodw is where it was.
        {"all-slower.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1.2, true})},
        {"relatively-slower.json", result_file(FileSpec{{{"v_htodw", 13.2}, {"base", 5}}, 3, 1.2, true})},
        {"future.json", result_file("v_htodw", 10, json_schema_version + 1)},
        {"text.json", "cycles: 10\n"},
        {"foreign.json", "{\"program\": \"something else\", \"results\": []}"},
        {"array.json", "[1, 2]"},
        {"broken.json", "{\"program\": \"hexlab\", \"results\": [{\"text\": \"A\"}]}"},
    };
    for (const auto &[name, contents] : files)
        std::ofstream(folder / name, std::ios::binary) << contents;
    auto compare = [&](std::vector<std::string> arguments) {
        std::vector<std::string> paths = {"hexlab", "compare"};
        for (const std::string &argument : arguments)
            paths.push_back(argument.ends_with(".json") ? (folder / argument).string() : argument);
        std::vector<const char *> argv;
        for (const std::string &path : paths)
            argv.push_back(path.c_str());
        const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
        if (parsed.exit_code >= 0) return parsed.exit_code;
        EXPECT_EQ(parsed.command, Command::compare);
        return compare_command(parsed.compare).exit_code;
    };
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
    } cases[] = {
        {{"old.json", "same.json"}, 0},
        {{"old.json", "slower.json"}, 0}, // slower, but no gate asked for
        {{"old.json", "slower.json", "--fail-above", "5"}, 1},
        {{"old.json", "slower.json", "--fail-above", "20"}, 0},
        {{"slower.json", "old.json", "--fail-above", "1"}, 0},   // faster passes
        {{"old.json", "slower.json", "--fail-above", "0.5"}, 2}, // below the noise threshold: refused
        {{"old.json", "busy.json", "--fail-above", "5"}, 3},
        {{"old.json", "busy-slower.json", "--fail-above", "5"}, 3},
        {{"old.json", "busy.json"}, 0}, // inconclusive, but no gate asked for
        {{"old.json", "few.json", "--fail-above", "5"}, 3},
        {{"old.json", "launches-object.json", "--fail-above", "5"}, 0},
        {{"one-launch.json", "one-launch.json", "--fail-above", "5"}, 3},
        {{"one-launch.json", "one-launch-slower.json", "--fail-above", "5"}, 3},
        {{"old.json", "all-slower.json", "--fail-above", "5"}, 3},
        {{"old.json", "all-slower.json", "--fail-above", "5", "--relative-to", "base"}, 0},
        {{"old.json", "relatively-slower.json", "--fail-above", "5", "--relative-to", "base"}, 1},
        {{"old.json", "same.json", "--relative-to", "nobody"}, 2},
        {{"old.json", "missing.json"}, 2},
        {{"text.json", "old.json"}, 2},
        {{"old.json", "foreign.json"}, 2},
        {{"array.json", "old.json"}, 2},
        {{"broken.json", "old.json"}, 2},
        {{"old.json", "future.json"}, 2},
        {{"old.json", "other.json"}, 2}, // no routine in common
        {{"old.json"}, 2},
        {{"old.json", "same.json", "--fail-above", "x"}, 2},
        {{"old.json", "same.json", "--fail-above", "nan"}, 2},
        {{"old.json", "same.json", "--fail-above", "-1"}, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compare(c.arguments), c.exit_code) << ::testing::PrintToString(c.arguments);
    // The first line says why a comparison is inconclusive.
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } reasons[] = {
        {{"old.json", "busy.json"},
         "inconclusive: " + (folder / "busy.json").string() + " says MACHINE BUSY"},
        {{"old.json", "few.json"}, "inconclusive: too few samples"},
        {{"one-launch.json", "one-launch.json"}, "inconclusive: one launch in a file"},
        {{"old.json", "same.json"}, "figures in cycles per call"},
    };
    for (const auto &c : reasons) {
        ::testing::internal::CaptureStdout();
        compare(c.arguments);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.substr(0, c.first_line.size()), c.first_line) << output;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
