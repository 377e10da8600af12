#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/launches.h"
#include "hexlab/analysis/limit_distances.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/texts.h"
#include "tests/hexlab/fixtures/small_measurement.h"
#include "tests/hexlab/fixtures/steady_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

TEST(Analysis, SubtractsTheNullMedianAndCalibratesFromTheChainDifference) {
    const Measurement measurement = small_measurement();
    const auto costs = cell_costs(measurement);
    ASSERT_TRUE(costs[0][0].timed);
    EXPECT_EQ(costs[0][0].ticks_per_call, (std::vector<double>{10, 12, 11}));
    EXPECT_DOUBLE_EQ(costs[0][0].ticks.median, 11);
    EXPECT_FALSE(costs[1][0].timed);

    const Calibration calibration = calibrate(measurement);
    EXPECT_EQ(calibration.ticks_per_cycle, (std::vector<double>{1.0, 0.8, 1.0}));
    EXPECT_DOUBLE_EQ(calibration.summary.median, 1.0);
    EXPECT_TRUE(calibration.usable());
}

// A measurement of three routines alike (the least a field of routines
// takes) on one text over `rounds` rounds, where the rounds in `busy` ran
// 3 % slower clocks and 40 % slower samples, and those in `slow_routines`
// slower samples with the clock unmoved.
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
        measurement.wide_adds.push_back({1000, 1000 + (round == 30 ? 2750u : 1830u)});
        measurement.null_ticks.resize(1);
        measurement.null_ticks[0].push_back(slow ? 130 : 100);
    }
    measurement.cells = {{cell}, {cell}, {cell}};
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

    // Under 30 quiet rounds the run is busy, yet its quiet rounds still
    // give the figure: a launch slowed for most of its rounds keeps its
    // quiet ones.
    const Measurement short_run = busy_measurement(20, {3});
    const Busyness few = find_busy_rounds(short_run, calibrate(short_run).ticks_per_cycle);
    const CellCost &quiet_only = cell_costs(short_run, few.busy)[0][0];
    EXPECT_EQ(few.busy_rounds, 1u);
    EXPECT_FALSE(few.enough_quiet());
    EXPECT_FALSE(quiet_only.few_quiet);
    EXPECT_EQ(quiet_only.busy_left_out, 1u);
    EXPECT_NEAR(quiet_only.estimate.estimate, 9.01, 1e-9);

    // Exactly 30 quiet rounds are enough to call the run quiet, 29 are not;
    // 10 are enough to count alone, 9 are not, and neither are a third of
    // the rounds less one: then all are taken and the figure is marked.
    const struct {
        std::size_t rounds, busy;
        bool enough;
        std::size_t left_out;
    } counts[] = {{35, 5, true, 5},  {34, 5, false, 5},   {15, 5, false, 5},
                  {14, 5, false, 0}, {39, 26, false, 26}, {40, 28, false, 0}};
    for (const auto &count : counts) {
        std::vector<std::size_t> busy(count.busy);
        std::iota(busy.begin(), busy.end(), 0);
        const Measurement run = busy_measurement(count.rounds, busy);
        const Busyness marks = find_busy_rounds(run, calibrate(run).ticks_per_cycle);
        const CellCost &cost = cell_costs(run, marks.busy)[0][0];
        EXPECT_EQ(marks.busy_rounds, count.busy) << count.rounds;
        EXPECT_EQ(marks.enough_quiet(), count.enough) << count.rounds;
        EXPECT_EQ(cost.busy_left_out, count.left_out) << count.rounds;
        EXPECT_EQ(cost.few_quiet, count.left_out == 0) << count.rounds;
    }

    // A slow phase that the clock does not show is marked by the routines.
    const Measurement unseen = busy_measurement(40, {}, {10, 11});
    const Busyness by_field = find_busy_rounds(unseen, calibrate(unseen).ticks_per_cycle);
    EXPECT_EQ(by_field.busy_by_chain, 0u);
    EXPECT_EQ(by_field.busy_rounds, 2u);
    EXPECT_TRUE(by_field.busy[10] && by_field.busy[11]);

    // A steady machine has no busy rounds: 0.7238 ticks a cycle, 0.183 a
    // wide add, so 3.96 wide adds a cycle, a core of its own.
    Measurement quiet = busy_measurement(40, {});
    const Busyness steady_run = find_busy_rounds(quiet, calibrate(quiet).ticks_per_cycle);
    EXPECT_EQ(steady_run.busy_rounds, 0u);
    EXPECT_NEAR(steady_run.wide_adds_per_cycle, 3.955, 1e-3);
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

// A routine whose code was drawn over four offsets, one of them 20 %
// slower: its figure is the mean of the offsets' medians, and neither the
// busy mark nor the mode rule takes the slow offset for a slow host.
TEST(Analysis, ADrawnRoutinesSlowOffsetIsAveragedNotCut) {
    Measurement measurement = busy_measurement(40, {});
    measurement.drawn = {true};
    for (std::size_t round = 0; round < 40; ++round) {
        const std::uint32_t placement = (round * 3 + round / 4) % 4;
        measurement.code_placements.push_back(placement);
        if (placement == 2) measurement.cells[0][0].ticks[round] = 1200 + round % 3;
    }
    const Busyness busyness = find_busy_rounds(measurement, calibrate(measurement).ticks_per_cycle);
    EXPECT_EQ(busyness.busy_rounds, 0u);
    const CellCost cost = cell_costs(measurement, busyness.busy)[0][0];
    EXPECT_EQ(cost.mode_left_out, 0u);
    EXPECT_FALSE(cost.modes.bimodal);
    EXPECT_NEAR(cost.estimate.estimate, (3 * 9.01 + 11.01) / 4, 1e-9);

    // As built, the same samples are a slow mode the rule leaves out.
    measurement.drawn.clear();
    measurement.code_placements.clear();
    const CellCost built = cell_costs(measurement)[0][0];
    EXPECT_TRUE(built.modes.bimodal);
    EXPECT_NEAR(built.estimate.estimate, 9.01, 1e-9);
}

// The reference routine timed after each round stands out, in core cycles
// by the launch's calibration, against the quickest round, the run's or the
// launch's own; a round whose chain an interrupt hit does not make its
// reference the quickest. Neither the watch nor the chain marks a round
// whose routines ran as in any other: it is counted, not marked busy.
TEST(Analysis, TheProcessorWatchAndTheChainAloneMarkNoRoundBusy) {
    Measurement watched = busy_measurement(40, {});
    watched.chain[3].long_ticks += 100000; // ten times the ticks per cycle, in that round alone
    watched.round_reference_ticks.assign(40, 16.2);
    watched.round_reference_ticks[0] = 16.0;
    for (std::size_t round : {5, 6, 7})
        watched.round_reference_ticks[round] = 16.0 * slow_round_factor + 0.01;
    watched.round_reference_ticks[8] = 16.0 * slow_round_factor - 0.01;
    const Busyness marks = find_busy_rounds(watched, calibrate(watched).ticks_per_cycle);
    EXPECT_EQ(marks.busy_by_watch, 3u);
    EXPECT_EQ(marks.busy_by_chain, 1u);
    EXPECT_EQ(marks.busy_rounds, 0u);
    EXPECT_FALSE(marks.machine_busy());

    // Another launch's quicker round, in cycles: this whole launch stands
    // out, which its level shows (launch_figures.h), not its rounds.
    const Busyness against_run = find_busy_rounds(watched, calibrate(watched).ticks_per_cycle, 10.0);
    EXPECT_EQ(against_run.busy_by_watch, 40u);
    EXPECT_TRUE(against_run.enough_quiet());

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

// 100 rounds: the lowest 10 at `lowest`, the next 20 at `low` (so the 10th
// and 30th percentiles), then `body`, the round under test and one far
// above.
std::vector<bool> marks_of(double lowest, double low, const std::vector<double> &body, double value) {
    std::vector<double> signal(10, lowest);
    signal.insert(signal.end(), 20, low);
    signal.insert(signal.end(), body.begin(), body.end());
    signal.insert(signal.end(), {value, 1.2});
    return busy_marks(signal);
}

TEST(Analysis, BusyLimitAtItsBoundaries) {
    std::vector<double> tight(35, 1.0), spell;
    tight.insert(tight.end(), 33, 1.004);
    for (int round = 0; round < 68; ++round)
        spell.push_back(round < 15 ? 0.995 : 1.3 + 0.6 * (round - 15) / 52.0);
    const struct {
        std::string why;
        double lowest, low;
        std::vector<double> body;
        double value;
        bool busy;
    } cases[] = {
        // median 1.0, 4 scaled MADs of 0.004 above it: 1.02372
        {"all rounds", 0.968, 0.98, tight, 1.0237, false},
        {"all rounds", 0.968, 0.98, tight, 1.0238, true},
        // a spell in most rounds: 0.99 + 0.5244 spreads of 0.01 / 0.7572,
        // and 4 spreads above that: 1.04975
        {"lower part", 0.98, 0.99, spell, 1.0497, false},
        {"lower part", 0.98, 0.99, spell, 1.0499, true},
        // no spread: the least margin, 1.5 %
        {"margin", 1, 1, std::vector<double>(68, 1.0), 1.0149, false},
        {"margin", 1, 1, std::vector<double>(68, 1.0), 1.0151, true},
    };
    for (const auto &c : cases) {
        const std::vector<bool> marks = marks_of(c.lowest, c.low, c.body, c.value);
        const std::size_t body_marked = static_cast<std::size_t>(std::count(
            marks.begin() + 30, marks.begin() + 30 + static_cast<std::ptrdiff_t>(c.body.size()), true));
        EXPECT_EQ(marks[marks.size() - 2], c.busy) << c.why << " " << c.value;
        EXPECT_TRUE(marks.back()) << c.why;
        EXPECT_EQ(std::count(marks.begin(), marks.begin() + 30, true), 0) << c.why;
        EXPECT_EQ(body_marked, c.body == spell ? 53u : 0u) << c.why;
    }
}

// A slow spell in 55 % of the rounds, spread over +15 to +60 % and so no
// mode of its own: the median and the MAD of all rounds rose with the
// spell, and a limit from them left most of it unmarked.
TEST(Analysis, ALongSlowSpellWithoutAModeIsBusyThroughout) {
    std::vector<double> signal;
    for (int round = 0; round < 45; ++round)
        signal.push_back(0.97 + 0.03 * round / 44.0);
    for (int round = 0; round < 55; ++round)
        signal.push_back(1.15 + 0.45 * round / 54.0);
    const std::vector<bool> marks = busy_marks(signal);
    EXPECT_EQ(std::count(marks.begin(), marks.begin() + 45, true), 0);
    EXPECT_EQ(std::count(marks.begin() + 45, marks.end(), true), 55);
}

// Rounds a clock step or two apart are two modes to the modes rule, but
// no slow state of the host: a quiet mode of 12 rounds 1.4 % down had all
// the others marked busy; a slow mode 3 % up is the host's.
TEST(Analysis, OnlyASlowModeOfSomeRiseMakesRoundsBusy) {
    for (const double rise : {0.014, 0.03}) {
        std::vector<double> signal(12, 1.0);
        for (int round = 0; round < 88; ++round)
            signal.push_back(1 + rise + 0.0001 * (round % 3));
        const std::vector<bool> marks = busy_marks(signal);
        EXPECT_EQ(std::count(marks.begin(), marks.end(), true), rise < busy_least_mode_rise ? 0 : 88) << rise;
    }
}

// Others' work makes the machine busy from half of the other processors
// on, whatever the rounds say; where the system does not say, or there is
// no other processor, it makes nothing busy.
TEST(Analysis, OthersWorkIsBusyFromHalfTheOtherProcessors) {
    const struct {
        MachineWork work;
        bool busy;
    } cases[] = {
        {{2, 2 + 13.98, 2, 15}, false},                           // 6.99 of 14
        {{2, 2 + 14.00, 2, 15}, true},                            // 7.0 of 14
        {{2, 2 + 28, 2, 15}, true},     {{2, 1.9, 2, 15}, false}, // the machine's ticks lag this process's
        {{2, 4, 2, 1}, false},          {{0, 30, 2, 15}, false},  {{2, 30, 2, 0}, false},
    };
    for (const auto &c : cases) {
        Busyness busy;
        busy.busy.assign(100, false);
        busy.machine_work = c.work;
        EXPECT_EQ(busy.others_busy(), c.busy) << c.work.busy_seconds << " of " << c.work.processors;
        EXPECT_EQ(busy.machine_busy(), c.busy) << c.work.busy_seconds;
        EXPECT_FALSE(busy.rounds_busy());
    }
    EXPECT_DOUBLE_EQ(joined_work({{1, 8, 1, 15}, {3, 10, 3, 15}}).others_busy(), 14.0 / 4);
    EXPECT_DOUBLE_EQ(joined_work({{1, 8, 1, 15}, {}}).others_busy(), 7.0);
    EXPECT_FALSE(joined_work({{0.2, 8, 0.2, 15}}).known()) << "too short to say";
}

// Three routines alike over 70 rounds whose core clock moves round by round
// (0.700 to 0.763 ticks a cycle), each 10 core cycles a call in most rounds
// and 11 in two of every seven, its own state, beside a null routine of 5.
Measurement clock_moving_measurement() {
    Measurement measurement;
    measurement.short_chain_adds = 1000;
    measurement.long_chain_adds = 11000;
    measurement.null_ticks.resize(1);
    measurement.cells.resize(3, std::vector<Cell>(1));
    for (std::uint64_t round = 0; round < 70; ++round) {
        const std::uint64_t per_thousand_cycles = 700 + 7 * (round % 10); // ticks
        for (std::uint64_t routine = 0; routine < 3; ++routine) {
            Cell &cell = measurement.cells[routine][0];
            cell.calls = 1000;
            // Each routine's slow rounds its own, as the routines' states are.
            const std::uint64_t cycles = (round + 2 * routine) % 7 < 2 ? 11 : 10;
            cell.ticks.push_back((cycles + 5) * per_thousand_cycles);
        }
        measurement.null_ticks[0].push_back(5 * per_thousand_cycles);
        measurement.chain.push_back({per_thousand_cycles, 11 * per_thousand_cycles});
    }
    measurement.null_calls = measurement.null_short_calls = {1000};
    measurement.null_short_ticks = {{}};
    return measurement;
}

// Each round's ticks count at the launch's clock, by the round's own chain:
// taken at one clock for the launch, the median of the mixed clocks and
// states read 10.24 cycles. A round the clock slowed is no busier, and a
// chain an interrupt hit stands for nothing: its neighbours' clock does.
TEST(Analysis, EachRoundCountsAtItsOwnClock) {
    Measurement measurement = clock_moving_measurement();
    const LaunchAnalysis steady = analyse_launch(measurement, Estimator::median);
    EXPECT_EQ(steady.busyness.busy_rounds, 0u);
    const double ticks_per_cycle = steady.calibration.summary.median;
    EXPECT_NEAR(steady.costs[0][0].estimate.estimate / ticks_per_cycle, 10.0, 1e-9);

    measurement.chain[24].long_ticks *= 3;
    const LaunchAnalysis hit = analyse_launch(measurement, Estimator::median);
    // Rounds 22 to 26 ran at 0.714, 0.721, 0.728, 0.735 and 0.742.
    EXPECT_DOUBLE_EQ(hit.calibration.round_clock[24], 0.735);
    EXPECT_DOUBLE_EQ(hit.calibration.round_clock[25], 0.735);
    EXPECT_NEAR(hit.costs[0][0].estimate.estimate / hit.calibration.summary.median, 10.0, 1e-9);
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

} // namespace

// A ratio to a figure near zero says nothing: the texts where the
// reference's figure is under one cycle lose every ratio, the others keep
// theirs, and an untimed reference flags nothing.
TEST(RelativeFigures, NoRatioWhereTheReferenceIsUnderOneCycle) {
    std::vector<std::vector<CellCost>> costs(2, std::vector<CellCost>(4));
    const double reference_ticks[] = {0.3, 0.79, 0.8, 25};
    for (std::size_t text = 0; text < 4; ++text) {
        costs[0][text].timed = true;
        costs[0][text].estimate.estimate = reference_ticks[text];
    }
    costs[0][1].timed = false;
    const std::vector<bool> under = texts_under_unit(costs, 0, 0.8);
    EXPECT_EQ(under, (std::vector<bool>{true, false, false, false}));
    std::vector<std::vector<Figure>> relative(2, std::vector<Figure>(4));
    for (auto &row : relative)
        for (Figure &ratio : row)
            ratio.samples = 10;
    drop_ratios_on(relative, under);
    for (const auto &row : relative)
        EXPECT_EQ(row[0].samples, 0u);
    EXPECT_EQ(relative[1][2].samples, 10u);
    EXPECT_EQ(relative[0][3].samples, 10u);
}

// The same rule for the distance to the limit: where the family's fastest
// is under one cycle the distance is the difference of the figures, with
// no factor; elsewhere the per-round ratio.
TEST(LimitDistances, TheDifferenceWhereTheLimitIsUnderOneCycle) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    measurement.references = {reference_for("v_htodw"), reference_for("v_htodw")};
    std::vector<std::vector<CellCost>> costs(2, std::vector<CellCost>(2));
    const double ticks[2][2] = {{0.01, 7.0}, {0.71, 14.0}};
    for (std::size_t routine = 0; routine < 2; ++routine)
        for (std::size_t text = 0; text < 2; ++text) {
            CellCost &cost = costs[routine][text];
            cost.timed = true;
            cost.estimate.estimate = ticks[routine][text];
            cost.ticks_per_call.assign(20, ticks[routine][text]);
            cost.kept.assign(20, true);
        }
    const auto distances = limit_distances(measurement, costs, 0.7);
    EXPECT_EQ(distances[1][0].limit, std::optional<std::size_t>(0));
    EXPECT_TRUE(distances[1][0].limit_near_zero);
    EXPECT_NEAR(distances[1][0].ticks_more, 0.70, 1e-9);
    EXPECT_EQ(distances[1][0].ratio.samples, 0u);
    EXPECT_FALSE(distances[1][1].limit_near_zero);
    EXPECT_NEAR(distances[1][1].ratio.value, 2.0, 1e-9);
}
