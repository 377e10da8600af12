#include "hexlab/analysis/analysis.h"
#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/options.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/steady_samples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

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

// Each rule the other way round and for the other file: a rule written for
// one direction, or for one file where either should do, fails here.
TEST(Compare, EachRuleHoldsInBothDirectionsAndForEitherFile) {
    const LaunchSamples few_each{{{10, 12, 11}, {10, 12, 11}, {10, 12, 11}}};
    const struct {
        std::string name;
        LaunchSamples old_samples, new_samples;
        std::string verdict;
    } cases[] = {
        {"0.5 % faster: clear, but inside the noise threshold", launched(10.05, 3), launched(10, 3), "same"},
        {"launch levels 5 % apart, faster: the interval reaches past the threshold",
         launched(10.1, 3, 200, {0, 0.05, -0.05}), launched(10, 3, 200, {0, 0.05, -0.05}), "inconclusive"},
        {"one launch each, 10 % faster", launched(11, 1), launched(10, 1), "inconclusive"},
        {"three launches against one, one distribution", launched(10, 3), launched(10, 1), "inconclusive"},
        {"three launches against one, 30 % faster", launched(13, 3), launched(10, 1), "inconclusive"},
        {"one launch against three, 30 % slower", launched(10, 1), launched(13, 3), "inconclusive"},
        {"too few samples in the new file only", launched(10, 3), few_each, "inconclusive"},
        {"too few samples in the old file only", few_each, launched(10, 3), "inconclusive"},
    };
    for (const auto &c : cases) {
        const Comparison comparison = compare_figures(c.old_samples, c.new_samples);
        EXPECT_EQ(comparison.verdict, c.verdict)
            << c.name << ": " << comparison.change.percent << "% (" << comparison.change.low << " .. "
            << comparison.change.high << ") " << comparison.reason;
        EXPECT_EQ(comparison.reason.empty(), c.verdict != "inconclusive") << c.name;
    }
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

// Files measured with other estimators, or other calls per sample, are not
// one measurement taken twice: compare's first line says so, and across
// estimators no row gets a verdict.
TEST(Compare, SaysFirstWhenTheFilesWereMeasuredUnlike) {
    const auto file = [](const char *estimator, const char *calls) {
        json results = json::array();
        for (const auto &[routine, cost] : {std::pair{"a", 10.0}, std::pair{"b", 20.0}}) {
            std::vector<double> net;
            std::vector<std::size_t> launch;
            for (std::size_t l = 0; l < 3; ++l)
                for (std::size_t i = 0; i < 40; ++i) {
                    net.push_back(cost * (1 + 0.001 * double(i % 5)));
                    launch.push_back(l);
                }
            results.push_back({{"routine", routine},
                               {"text", "A"},
                               {"check", "ok"},
                               {"net_ticks_per_call", net},
                               {"launch", launch}});
        }
        json header = {{"processor", "P"},
                       {"launches", 3},
                       {"estimator", estimator},
                       {"calls_per_sample", json::parse(calls)},
                       {"calibration", {{"usable", true}, {"ticks_per_cycle", 0.5}}}};
        return json{{"program", "hexlab"}, {"header", header}, {"results", results}}.dump();
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "hexlab-unlike-test";
    std::filesystem::create_directories(folder);
    const std::map<std::string, std::string> files = {{"median.json", file("median", "null")},
                                                      {"median-again.json", file("median", "null")},
                                                      {"low.json", file("low", "null")},
                                                      {"calls.json", file("median", "1000")}};
    for (const auto &[name, contents] : files)
        std::ofstream(folder / name, std::ios::binary) << contents;
    const struct {
        const char *old_file, *new_file;
        std::string first_line;
        bool verdicts; // rows judged; else inconclusive for the estimators
    } cases[] = {
        {"median.json", "median-again.json", "figures in cycles per call with", true},
        {"median.json", "low.json",
         "warning: the files come from different estimators (median and low): no verdict across them", false},
        {"low.json", "median.json",
         "warning: the files come from different estimators (low and median): no verdict across them", false},
        {"median.json", "calls.json",
         "warning: the files come from different calls per sample (chosen by the pilot and 1000)", true},
        {"calls.json", "median.json",
         "warning: the files come from different calls per sample (1000 and chosen by the pilot)", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.old_file) + " " + c.new_file);
        const std::string old_path = (folder / c.old_file).string(),
                          new_path = (folder / c.new_file).string();
        const char *argv[] = {"hexlab", "compare", old_path.c_str(), new_path.c_str()};
        const ParsedCommandLine parsed = parse_command_line(4, argv);
        ASSERT_EQ(parsed.exit_code, -1) << parsed.message;
        ::testing::internal::CaptureStdout();
        const CommandResult compared = compare_command(parsed.compare);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(compared.exit_code, 0) << compared.error;
        EXPECT_TRUE(output.substr(0, output.find('\r')).starts_with(c.first_line)) << output;
        const bool judged = output.find("inconclusive: the files' estimators differ") == std::string::npos;
        EXPECT_EQ(judged, c.verdicts) << output;
        if (!c.verdicts) {
            EXPECT_EQ(output.find("same\r\n"), std::string::npos) << output;
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
