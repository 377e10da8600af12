#include "hexlab/results/compare_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// A figure over `launches` launches as a run prints it: its standard error
// and launches - 1 degrees of freedom.
FileFigure printed(double value, double standard_error, std::size_t launches = 5) {
    FileFigure file;
    file.figure.value = value;
    file.figure.standard_error = standard_error;
    file.figure.degrees_of_freedom = double(launches - 1);
    file.figure.launches = file.launches = launches;
    const double reach = t_quantile(file.figure.degrees_of_freedom) * standard_error;
    file.figure.low = value - reach;
    file.figure.high = value + reach;
    return file;
}

RowInput row(FileFigure before, FileFigure after, bool gated = true) {
    RowInput input;
    input.old_figure = before;
    input.new_figure = after;
    input.in_units = before.figure.value < 1;
    input.gated = gated;
    input.code = gated ? CodeChange::changed : CodeChange::moved;
    input.information = "moved only";
    return input;
}

RowInput with_code(RowInput input, CodeChange code) {
    input.code = code;
    return input;
}

TEST(CompareRules, VerdictsOfOneRow) {
    FileFigure unjudgeable = printed(10, 0.01);
    unjudgeable.unjudgeable = "one launch in a file: its launch level is not known";
    const struct {
        std::string name;
        RowInput input;
        ChangeVerdict verdict;
        double percent;
    } cases[] = {
        {"one figure", row(printed(10, 0.01), printed(10, 0.01)), ChangeVerdict::same, 0},
        {"10 % slower", row(printed(10, 0.01), printed(11, 0.01)), ChangeVerdict::slower, 10},
        {"10 % faster", row(printed(11, 0.01), printed(10, 0.01)), ChangeVerdict::faster, -100.0 / 11},
        {"0.5 %: clear, but inside the noise threshold", row(printed(10, 0.001), printed(10.05, 0.001)),
         ChangeVerdict::same, 0.5},
        // Wide intervals say "same" with a large detectable change, not "inconclusive".
        {"3 % on launches 5 % apart", row(printed(10, 0.5), printed(10.3, 0.5)), ChangeVerdict::same, 3},
        {"a file without its launch level", row(unjudgeable, printed(13, 0.01)), ChangeVerdict::cannot_judge,
         30},
        {"shown for information: moved only", row(printed(10, 0.01), printed(12, 0.01), false),
         ChangeVerdict::information, 20},
        {"near nothing: +2.5 % of one unit", row(printed(0.005, 0.001), printed(0.03, 0.001)),
         ChangeVerdict::slower, 2.5},
        {"near nothing: inside 1 % of one unit", row(printed(0.005, 0.001), printed(0.01, 0.001)),
         ChangeVerdict::same, 0.5},
        {"from below zero", row(printed(-0.02, 0.001), printed(0.02, 0.001)), ChangeVerdict::slower, 4},
    };
    for (const auto &c : cases) {
        const RowJudgement judged = judge_rows({c.input}).front();
        EXPECT_EQ(judged.verdict, c.verdict) << c.name << ": " << judged.reason;
        EXPECT_NEAR(judged.change.percent, c.percent, 1e-6) << c.name;
        EXPECT_EQ(judged.reason.empty(),
                  c.verdict != ChangeVerdict::cannot_judge && c.verdict != ChangeVerdict::information)
            << c.name;
    }
}

// Each rule the other way round and for the other file: a rule written for
// one direction, or for one file where either should do, fails here.
TEST(CompareRules, EachRuleHoldsInBothDirectionsAndForEitherFile) {
    auto unjudgeable = [](FileFigure figure, const char *reason) {
        figure.unjudgeable = reason;
        return figure;
    };
    const FileFigure one_launch =
        unjudgeable(printed(10, 0.01), "one launch in a file: its launch level is not known");
    const FileFigure took_busy =
        unjudgeable(printed(10, 0.01), "its figure took in busy rounds, for want of quiet ones");
    const struct {
        std::string name;
        RowInput input;
        ChangeVerdict verdict;
    } cases[] = {
        {"0.5 % faster: clear, but inside the noise threshold",
         row(printed(10.05, 0.001), printed(10, 0.001)), ChangeVerdict::same},
        {"one launch in the new file only", row(printed(10, 0.01), one_launch), ChangeVerdict::cannot_judge},
        {"one launch in the old file only", row(one_launch, printed(13, 0.01)), ChangeVerdict::cannot_judge},
        {"busy rounds taken in by the new file only", row(printed(13, 0.01), took_busy),
         ChangeVerdict::cannot_judge},
        {"busy rounds taken in by the old file only", row(took_busy, printed(7, 0.01)),
         ChangeVerdict::cannot_judge},
        {"near nothing, faster by 2.5 % of one unit", row(printed(0.03, 0.001), printed(0.005, 0.001)),
         ChangeVerdict::faster},
        {"to below zero", row(printed(0.02, 0.001), printed(-0.02, 0.001)), ChangeVerdict::faster},
    };
    for (const auto &c : cases)
        EXPECT_EQ(judge_rows({c.input}).front().verdict, c.verdict) << c.name;
}

// The detectable change is the interval's half-width on the ratio's
// logarithm, at the row's level, and never below the noise threshold.
TEST(CompareRules, DetectableChangeIsTheIntervalsReach) {
    const RowJudgement wide = judge_rows({row(printed(10, 0.2), printed(10, 0.2))}).front();
    const double log_error = std::sqrt(2) * 0.02;
    EXPECT_NEAR(wide.detectable, 100 * std::expm1(t_quantile(8) * log_error), 1e-6);
    EXPECT_NEAR(wide.change.degrees_of_freedom, 8, 1e-9); // Welch, equal spreads
    const RowJudgement narrow = judge_rows({row(printed(10, 0.001), printed(10, 0.001))}).front();
    EXPECT_DOUBLE_EQ(narrow.detectable, noise_threshold_percent);

    // However wide, an interval is judged: "same", and its detectable change says how far that goes.
    EXPECT_EQ(wide.verdict, ChangeVerdict::same);
}

// Under --fail-above 5, a slowdown beyond it that the interval cannot tell
// from none is undetermined in code that changed; a change as wide the
// other way, or within 5 %, is the same (the gate fails on slowdowns only),
// and so is any such row of code that did not change or is not known.
TEST(CompareRules, UndeterminedOnlyWhereASlowdownBeyondTheGateIsInDoubt) {
    const struct {
        const char *name;
        RowInput input;
        ChangeVerdict verdict;
    } cases[] = {
        {"slower by 100 %, wide", row(printed(10, 2), printed(20, 8)), ChangeVerdict::cannot_judge},
        {"faster by 50 %, wide", row(printed(20, 8), printed(10, 2)), ChangeVerdict::same},
        {"within 5 %", row(printed(10, 0.2), printed(10.1, 0.2)), ChangeVerdict::same},
        {"slower by 8 %, wide", row(printed(10, 0.5), printed(10.8, 0.5)), ChangeVerdict::cannot_judge},
        {"slower by 8 %, wide, bytes unchanged",
         with_code(row(printed(10, 0.5), printed(10.8, 0.5)), CodeChange::unchanged), ChangeVerdict::same},
        {"slower by 8 %, wide, code unknown",
         with_code(row(printed(10, 0.5), printed(10.8, 0.5)), CodeChange::unknown), ChangeVerdict::same},
    };
    for (const auto &c : cases) {
        std::vector<RowJudgement> judged = judge_rows({c.input});
        ASSERT_EQ(judged.front().verdict, ChangeVerdict::same) << c.name;
        mark_undetermined(judged, {c.input}, 5.0);
        EXPECT_EQ(judged.front().verdict, c.verdict) << c.name;
    }
}

// Three gated rows, each clear on its own: Holm tests the clearest at
// 1 - 0.05 / 3, the next at 1 - 0.05 / 2, the last at 0.95, and each
// interval is at its row's level. A row that fails stops the steps: it and
// all after it are at its level. Information rows neither take part nor
// are called slower.
TEST(CompareRules, HolmsStepDownOverTheGatedRows) {
    const std::vector<RowInput> clear = {
        row(printed(10, 0.01), printed(11, 0.01)),  // t about 70
        row(printed(10, 0.01), printed(10.3, 0.1)), // p 0.038 on about 4 degrees of freedom
        row(printed(10, 0.01), printed(10.4, 0.1)), // p 0.015
        row(printed(10, 0.01), printed(15, 0.01), false),
    };
    const std::vector<RowJudgement> judged = judge_rows(clear);
    EXPECT_DOUBLE_EQ(judged[0].confidence, 1 - 0.05 / 3);
    EXPECT_DOUBLE_EQ(judged[2].confidence, 1 - 0.05 / 2);
    EXPECT_DOUBLE_EQ(judged[1].confidence, 0.95);
    EXPECT_EQ(judged[0].verdict, ChangeVerdict::slower);
    EXPECT_EQ(judged[2].verdict, ChangeVerdict::slower);
    EXPECT_EQ(judged[1].verdict, ChangeVerdict::slower);
    EXPECT_EQ(judged[3].verdict, ChangeVerdict::information);
    EXPECT_DOUBLE_EQ(judged[3].confidence, 0.95);

    // With a fourth gated row of no change, the step at 1 - 0.05 / 2 fails
    // for the p 0.038 one: it and the one after are at that level.
    std::vector<RowInput> with_nothing = clear;
    with_nothing[3].gated = true;
    with_nothing[3].new_figure = printed(10, 0.01);
    const std::vector<RowJudgement> stepped = judge_rows(with_nothing);
    EXPECT_EQ(stepped[0].verdict, ChangeVerdict::slower);
    EXPECT_DOUBLE_EQ(stepped[0].confidence, 1 - 0.05 / 4);
    EXPECT_DOUBLE_EQ(stepped[2].confidence, 1 - 0.05 / 3);
    EXPECT_EQ(stepped[1].verdict, ChangeVerdict::same);
    EXPECT_DOUBLE_EQ(stepped[1].confidence, 1 - 0.05 / 2);
    EXPECT_DOUBLE_EQ(stepped[3].confidence, 1 - 0.05 / 2);
    EXPECT_LT(stepped[1].change.low, 0); // its interval agrees with its verdict
}

TEST(CompareRules, ExitCodes) {
    const RowInput slower = row(printed(10, 0.01), printed(11, 0.01));
    const RowInput same = row(printed(10, 0.01), printed(10, 0.01));
    RowInput unjudged = same;
    unjudged.new_figure.unjudgeable = "bimodal without a quiet mode";
    RowInput slower_unchanged = slower;
    slower_unchanged.gated = false;
    const struct {
        std::vector<RowInput> rows;
        bool lost;
        std::optional<double> fail_above;
        int exit_code;
    } cases[] = {
        {{same}, false, 5.0, 0},
        {{slower}, false, 5.0, 1},
        {{slower}, false, 20.0, 0},
        {{slower}, false, std::nullopt, 0},
        {{same, unjudged}, false, 5.0, 3},
        {{slower, unjudged}, false, 5.0, 1},
        {{same}, true, 5.0, 1},
        {{same, slower_unchanged}, false, 5.0, 0}, // information rows do not fail the gate
        {{slower_unchanged}, false, 5.0, 3},       // nothing gated: the gate has not passed
        {{}, false, 5.0, 3},
        {{slower_unchanged}, false, std::nullopt, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(compare_exit_code(c.rows, judge_rows(c.rows), c.lost, c.fail_above), c.exit_code);
}

TEST(CompareRules, CodeChangeFromHashAndOffset) {
    const StoredCode code{"fnv1a64:0123456789ABCDEF", 336};
    const StoredCode moved{"fnv1a64:0123456789ABCDEF", 352};
    const StoredCode edited{"fnv1a64:FEDCBA9876543210", 336};
    const StoredCode unhashed{"", 336};
    EXPECT_EQ(code_change(code, code), CodeChange::unchanged);
    EXPECT_EQ(code_change(code, moved), CodeChange::moved);
    EXPECT_EQ(code_change(code, edited), CodeChange::changed);
    EXPECT_EQ(code_change(code, std::nullopt), CodeChange::unknown);
    EXPECT_EQ(code_change(unhashed, unhashed), CodeChange::unknown);
}

StoredResult with_launches(const std::vector<double> &launches) {
    StoredResult result;
    result.launch_cycles = launches;
    double sum = 0;
    for (double value : launches)
        sum += value;
    result.cycles = StoredFigure{sum / double(launches.size()), sum / double(launches.size()) - 0.1,
                                 sum / double(launches.size()) + 0.1, 0.04, double(launches.size() - 1)};
    return result;
}

// Ratios are taken launch by launch, leaving out the launches the run left
// out; a reference whose figure is not clearly above one cycle gives none.
TEST(CompareRules, RatiosLaunchByLaunchAndOnlyToAReferenceAboveOneUnit) {
    StoredRun run;
    run.launches = 3;
    run.launch_left_out = {false, false, true};
    const StoredResult routine = with_launches({6, 6.6, 20});
    const StoredResult reference = with_launches({3, 3, 3});
    const FileFigure ratio = ratio_figure(routine, reference, run);
    EXPECT_TRUE(ratio.unjudgeable.empty()) << ratio.unjudgeable;
    EXPECT_DOUBLE_EQ(ratio.figure.value, 2.1);
    EXPECT_EQ(ratio.launches, 2u);
    EXPECT_DOUBLE_EQ(ratio.figure.degrees_of_freedom, 1);

    const StoredResult near_nothing = with_launches({1.0, 1.1, 1.05});
    const FileFigure none = ratio_figure(routine, near_nothing, run);
    EXPECT_EQ(none.unjudgeable, "the net cost of the reference is not clearly above one cycle");
}

// A file whose figure counts a launch the host slowed (its core shared) is
// not judged, as figure or as ratio; one it left out does not matter.
TEST(CompareRules, AFigureThatCountsALaunchTheHostSlowedIsNotJudged) {
    const StoredResult routine = with_launches({15, 30, 15.1});
    const StoredResult reference = with_launches({3, 6, 3});
    const std::string reason = "its figure counts launches the host slowed (their cores shared)";
    const struct {
        std::vector<bool> slowed, left_out;
        bool judged;
    } cases[] = {
        {{false, false, false}, {false, false, false}, true},
        {{false, true, false}, {false, true, false}, true},
        {{false, true, false}, {false, false, false}, false},
        {{true, true, true}, {}, false},
        {{}, {}, true}, // a file from before the rule
    };
    for (const auto &test : cases) {
        StoredRun run;
        run.launches = 3;
        run.launch_slowed = test.slowed;
        run.launch_left_out = test.left_out;
        EXPECT_EQ(file_figure(routine, run, true).unjudgeable, test.judged ? "" : reason);
        EXPECT_EQ(ratio_figure(routine, reference, run).unjudgeable, test.judged ? "" : reason);
    }
}

// Counted launches whose levels lie further apart than quiet launches ever
// did hold a launch the host slowed unseen (a recorded run: a quiet launch
// at 0.773 beside one at 1.227, mrvhtodw1 7.11 and 11.30). One left out, or
// a file that gives no levels, does not matter.
TEST(CompareRules, AFigureOverLaunchesFarApartIsNotJudged) {
    const StoredResult routine = with_launches({7.11, 11.30, 7.12});
    const std::string reason = "its launches counted sit at levels far apart (the host slowed one, though "
                               "its wide adds did not show it)";
    const struct {
        const char *name;
        std::vector<double> levels;
        std::vector<bool> left_out;
        bool judged;
    } cases[] = {
        {"quiet launches", {1.0, 1.02, 0.99}, {}, true},
        {"one slowed unseen", {0.773, 1.227, 0.78}, {}, false},
        {"that one left out", {0.773, 1.227, 0.78}, {false, true, false}, true},
        {"levels up to a quarter apart", {0.9, 1.12, 1.0}, {}, true},
        {"no levels said", {NAN, NAN, NAN}, {}, true},
        {"a file from before", {}, {}, true},
    };
    for (const auto &test : cases) {
        StoredRun run;
        run.launches = 3;
        run.launch_levels = test.levels;
        run.launch_left_out = test.left_out;
        EXPECT_EQ(file_figure(routine, run, true).unjudgeable, test.judged ? "" : reason) << test.name;
    }
}

// A launch's figure from one or two kept samples is a sample, not a figure:
// such a file is not judged. Samples not kept do not count, and a launch
// the run left out, or without a figure of this cell, does not matter.
TEST(CompareRules, ALaunchOfFewerThanThreeKeptSamplesIsNotJudged) {
    const std::string reason = "too few samples in a launch for its figure";
    const struct {
        const char *name;
        std::vector<std::size_t> launch;
        std::vector<bool> kept, left_out;
        bool judged;
        double second_launch_figure = 10;
    } cases[] = {
        {"three a launch", {0, 0, 0, 1, 1, 1}, {}, {}, true},
        {"two in one launch", {0, 0, 0, 1, 1}, {}, {}, false},
        {"three, one of them not kept", {0, 0, 0, 1, 1, 1}, {true, true, true, true, false, true}, {}, false},
        {"two in a launch left out", {0, 0, 0, 1, 1, 2, 2, 2}, {}, {false, true, false}, true},
        {"none kept in a launch with no figure",
         {0, 0, 0, 1, 2, 2, 2},
         {true, true, true, false, true, true, true},
         {},
         true,
         NAN},
    };
    for (const auto &test : cases) {
        StoredResult result = with_launches({10, test.second_launch_figure, 10});
        result.launch = test.launch;
        result.net_ticks_per_call.assign(test.launch.size(), 10);
        result.kept = test.kept;
        StoredRun run;
        run.launches = 3;
        run.launch_left_out = test.left_out;
        EXPECT_EQ(file_figure(result, run, true).unjudgeable, test.judged ? "" : reason) << test.name;
    }
}

// Bimodal samples without a quiet mode make a figure unjudgeable only where
// every launch counted had them: one such launch of three is the mixture's
// figure, and the spread over the launches shows it.
TEST(CompareRules, NoQuietModeInEveryLaunchIsNotJudged) {
    const std::string reason = "bimodal without a quiet mode in every launch";
    const struct {
        std::optional<std::size_t> launches_without;
        std::vector<bool> left_out;
        bool judged;
    } cases[] = {
        {1, {}, true},
        {3, {}, false},
        {2, {true, false, false}, false}, // the third launch left out: both counted had none
        {std::nullopt, {}, false},        // a file from before the count: every launch
    };
    for (const auto &test : cases) {
        StoredResult routine = with_launches({15, 15.5, 15.1});
        routine.no_quiet_mode = true;
        routine.launches_without_quiet_mode = test.launches_without;
        StoredRun run;
        run.launches = 3;
        run.launch_left_out = test.left_out;
        EXPECT_EQ(file_figure(routine, run, true).unjudgeable, test.judged ? "" : reason);
    }
}

TEST(CompareRules, TheGateFailsOnARoutineRightBeforeAndWrongOrGoneNow) {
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

} // namespace
