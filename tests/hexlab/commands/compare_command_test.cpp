/*
 * Runs the compare command in process on small result files and checks its exit codes and what it
 * prints. A FileSpec describes one file, and result_file turns it into JSON, with samples from
 * steady and figures from figure_over_launches. The test writes the files to a temporary folder,
 * then passes their names through parse_command_line to compare_command. Its tables hold the
 * expected exit codes, first lines and rows, and the folder is removed after the last table.
 */
#include "hexlab/analysis/intervals.h"
#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/options.h"
#include "tests/hexlab/fixtures/steady_samples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A hexlab result file: per routine on "A", `launches` launches of
// `samples` samples around its cost, times `slowdown` (every routine alike),
// with the figures a run prints: each launch's own, their mean with its
// interval, and the routine's code.
struct FileSpec {
    // Costs are in ticks. The test's initialisers fill these fields by position, so a field put in
    // between would shift the values after it: few.json has to spell out everything from launches
    // to launches_object to reach few_quiet.
    std::vector<std::pair<std::string, double>> routines;
    // A single launch has no spread between launches, so its rows cannot be judged: exit code 3
    // under a gate.
    std::size_t launches = 3;
    double slowdown = 1;
    // Goes into the header alone and does not stop the judgement: busy-slower.json, at 11 against
    // 10, still fails a 5 % gate.
    bool busy = false;
    std::size_t samples = 50;
    // One above the current number makes a file that compare refuses with 2.
    int schema = json_schema_version;
    bool launches_object = false; // the header's launches as {"count": N, ...}
    // Written into every result, and unlike busy it does stop the judgement: 3 under a gate, 0
    // without one.
    bool few_quiet = false;
    // Per routine: its code's hash and page offset; none: the file says nothing.
    std::map<std::string, std::pair<std::string, int>> code = {};
    // The header's estimator and calls_per_sample (none: no such key).
    std::optional<std::string> estimator = "median";
    // By default this holds a value, JSON null, which compare words as "chosen per cell"; only an
    // empty optional leaves the key out.
    std::optional<nlohmann::json> calls = nlohmann::json(nullptr);
    // False changes the usable flag alone: the figures in cycles and the 0.5 ticks per cycle are
    // still written.
    bool calibrated = true;
};

// Builds the text of one file. With 0.5 ticks to the cycle, a cost of 10 gives three launches at
// 20, 20.02 and 20.04 cycles, and their mean of 20.02 is the number the test later looks for in a
// row.
std::string result_file(const FileSpec &spec) {
    nlohmann::json results = nlohmann::json::array();
    for (const auto &[routine, cost] : spec.routines) {
        std::vector<double> net, launch_figures;
        std::vector<std::size_t> launch;
        for (std::size_t l = 0; l < spec.launches; ++l) {
            // The launches take the factors 1, 1.001 and 1.002, then start again at 1. They must
            // differ a little for the interval over launches to have a width, yet by far less than
            // the 5 % that most gates here allow.
            const double level = cost * spec.slowdown * (1 + 0.001 * double(l % 3));
            // This 0.5 has to agree with the header's ticks_per_cycle and with the scale of
            // ticks_per_call below, or the two units would tell of different costs.
            launch_figures.push_back(level / 0.5);
            for (double value : steady(level, spec.samples, double(l))) {
                net.push_back(value);
                // Runs parallel to net: entry i is the launch that sample i came from.
                launch.push_back(l);
            }
        }
        // The interval is taken over one figure per launch, not over the samples, so more samples
        // do not narrow it here.
        LaunchSamples samples;
        for (double figure : launch_figures)
            samples.launches.push_back({figure});
        const Figure figure = figure_over_launches(samples);
        // One figure serves both units. The value, its bounds and its standard error scale with
        // the unit, so 20.02 cycles become 10.01 ticks; the degrees of freedom are a count and
        // stay as they are.
        auto summary = [&](double scale) {
            return nlohmann::json{{"estimate", figure.value * scale},
                                  {"ci_low", figure.low * scale},
                                  {"ci_high", figure.high * scale},
                                  {"standard_error", figure.standard_error * scale},
                                  {"degrees_of_freedom", figure.degrees_of_freedom},
                                  {"median", figure.value * scale}};
        };
        nlohmann::json result = {{"routine", routine},
                                 {"text", "A"},
                                 {"check", "ok"},
                                 {"net_ticks_per_call", net},
                                 {"launch", launch},
                                 {"few_quiet_rounds", spec.few_quiet},
                                 {"cycles_per_call", summary(1)},
                                 {"ticks_per_call", summary(0.5)},
                                 {"launches", {{"cycles_per_call", launch_figures}}}};
        // A routine without an entry gets no "code" key at all, rather than an empty one.
        const auto code = spec.code.find(routine);
        if (code != spec.code.end())
            result["code"] = {{"hash", code->second.first}, {"page_offset", code->second.second}};
        results.push_back(result);
    }
    // Both forms have to be read as the same count: launches-object.json passes the gate just as a
    // plain 3 does.
    const nlohmann::json launches =
        spec.launches_object ? nlohmann::json{{"count", spec.launches}} : nlohmann::json(spec.launches);
    nlohmann::json header = {{"processor", "P"},
                             {"launches", launches},
                             {"busy", {{"machine_busy", spec.busy}}},
                             {"calibration", {{"usable", spec.calibrated}, {"ticks_per_cycle", 0.5}}}};
    // A missing key is not the same as a null one. Against a file with 5000 calls per sample, null
    // is reported as a difference, while a file without the key is not.
    if (spec.estimator) header["estimator"] = *spec.estimator;
    if (spec.calls) header["calls_per_sample"] = *spec.calls;
    return nlohmann::json{
        {"program", "hexlab"}, {"schema_version", spec.schema}, {"header", header}, {"results", results}}
        .dump();
}

// Puts base at 5 beside the given routine, so that files made this way have a reference for
// --relative-to.
std::string result_file(const std::string &routine, double cost, int schema = json_schema_version) {
    FileSpec spec;
    spec.routines = {{routine, cost}, {"base", 5}};
    spec.schema = schema;
    return result_file(spec);
}

// A nullptr given for calls becomes a JSON null inside the optional; std::nullopt is what empties
// it and drops the key.
FileSpec measured_with(double v_htodw, std::optional<std::string> estimator,
                       std::optional<nlohmann::json> calls) {
    FileSpec spec;
    spec.routines = {{"v_htodw", v_htodw}, {"base", 5}};
    spec.estimator = std::move(estimator);
    spec.calls = std::move(calls);
    return spec;
}

// v_htodw's code edited, base's moved: the gate is on v_htodw alone.
FileSpec coded(double v_htodw, double base, bool edited) {
    FileSpec spec;
    spec.routines = {{"v_htodw", v_htodw}, {"base", base}};
    // The offsets give the places in the expected row: 352 is 5 * 64 + 32, so line+32, and 368 is
    // 5 * 64 + 48, so line+48. The hash of base must be the same in both files for it to count as
    // moved only.
    spec.code = {{"v_htodw", {edited ? "fnv1a64:00000000000000FF" : "fnv1a64:0000000000000001", 336}},
                 {"base", {"fnv1a64:0000000000000002", edited ? 368 : 352}}};
    return spec;
}

// Exit code 0 means that no gated row failed or that no gate was asked for, 1 that a gated row is
// slower than allowed, 2 that the arguments or a file were refused, and 3 that a gate was asked
// for but could not be judged.
TEST(Compare, ExitCodesForVerdictsAndForFilesItCannotRead) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "hexlab-compare-test";
    std::filesystem::create_directories(folder);
    // The costs are picked for a 5 % gate: 11 against 10 is 10 % slower. In all-slower.json the
    // ratio to base is 12 / 6 = 2, the same as 10 / 5 in old.json. In relatively-slower.json it is
    // 15.84 / 6 = 2.64, so 32 % slower even relative to base.
    const std::map<std::string, std::string> files = {
        {"old.json", result_file("v_htodw", 10)},
        {"same.json", result_file("v_htodw", 10)},
        {"slower.json", result_file("v_htodw", 11)},
        {"other.json", result_file(FileSpec{{{"p_htodw", 10}}})},
        {"busy.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1, true})},
        {"busy-slower.json", result_file(FileSpec{{{"v_htodw", 11}, {"base", 5}}, 3, 1, true})},
        {"few.json", result_file(FileSpec{
                         {{"v_htodw", 10}, {"base", 5}}, 3, 1, false, 50, json_schema_version, false, true})},
        {"one-launch.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 1})},
        {"launches-object.json",
         result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1, false, 50, json_schema_version, true})},
        {"one-launch-slower.json", result_file(FileSpec{{{"v_htodw", 13}, {"base", 5}}, 1})},
        // Every routine 20 % slower, as a busy host makes them: relative to
        // base, v_htodw is where it was.
        {"all-slower.json", result_file(FileSpec{{{"v_htodw", 10}, {"base", 5}}, 3, 1.2, true})},
        {"relatively-slower.json", result_file(FileSpec{{{"v_htodw", 13.2}, {"base", 5}}, 3, 1.2, true})},
        {"future.json", result_file("v_htodw", 10, json_schema_version + 1)},
        {"coded.json", result_file(coded(10, 5, false))},
        {"edited-same.json", result_file(coded(10, 6, true))},
        {"edited-slower.json", result_file(coded(11, 5, true))},
        {"low.json", result_file(measured_with(10, "low", nullptr))},
        {"low-slower.json", result_file(measured_with(11, "low", nullptr))},
        {"low-fixed-calls.json", result_file(measured_with(10, "low", 5000))},
        {"fixed-calls.json", result_file(measured_with(10, "median", 5000))},
        {"fixed-calls-slower.json", result_file(measured_with(11, "median", 5000))},
        {"unsaid.json", result_file(measured_with(10, std::nullopt, std::nullopt))},
        {"hostile-estimator.json", result_file(measured_with(10, "\x1b[2Jlow", nullptr))},
        {"uncalibrated.json",
         [] {
             // Sets the last field by name, which spares listing all the fields before it.
             FileSpec spec{{{"v_htodw", 10}, {"base", 5}}};
             spec.calibrated = false;
             return result_file(spec);
         }()},
        {"text.json", "cycles: 10\n"},
        {"foreign.json", "{\"program\": \"something else\", \"results\": []}"},
        {"array.json", "[1, 2]"},
        {"broken.json", "{\"program\": \"hexlab\", \"results\": [{\"text\": \"A\"}]}"},
    };
    // A case below names missing.json, which must stay out of the map: it stands for a path with
    // no file. Binary mode writes the contents byte for byte.
    for (const auto &[name, contents] : files)
        std::ofstream(folder / name, std::ios::binary) << contents;
    // Takes arguments as a user would type them. Those ending in ".json" are turned into paths in
    // the test's folder; options, numbers and routine names pass unchanged.
    auto compare = [&](std::vector<std::string> arguments) {
        std::vector<std::string> paths = {"hexlab", "compare"};
        for (const std::string &argument : arguments)
            paths.push_back(argument.ends_with(".json") ? (folder / argument).string() : argument);
        // The pointers lead into the strings of paths, so they are taken once that vector is
        // complete: a later push_back could move the strings and leave the pointers dangling.
        std::vector<const char *> argv;
        for (const std::string &path : paths)
            argv.push_back(path.c_str());
        const ParsedCommandLine parsed = parse_command_line(static_cast<int>(argv.size()), argv.data());
        // Zero or more means that parsing has already settled the outcome, and compare_command
        // must not run; a negative value lets the command go on.
        if (parsed.exit_code >= 0) return parsed.exit_code;
        EXPECT_EQ(parsed.command, Command::compare);
        return compare_command(parsed.compare).exit_code;
    };
    // The same pair often comes back with another gate, to show what decides. old.json against
    // slower.json is 10 % slower: 0 without a gate, 1 above 5, 0 above 20, and 2 for a gate of
    // 0.5.
    const struct {
        std::vector<std::string> arguments;
        int exit_code;
    } cases[] = {
        {{"old.json", "same.json"}, 0},
        {{"old.json", "same.json", "--fail-above", "5"}, 0},
        {{"old.json", "slower.json"}, 0}, // slower, but no gate asked for
        {{"old.json", "slower.json", "--fail-above", "5"}, 1},
        {{"old.json", "slower.json", "--fail-above", "20"}, 0},
        {{"slower.json", "old.json", "--fail-above", "1"}, 0},   // faster passes
        {{"old.json", "slower.json", "--fail-above", "0.5"}, 2}, // below the noise threshold: refused
        // A busy file is judged by its figures, which come from its quiet rounds.
        {{"old.json", "busy.json", "--fail-above", "5"}, 0},
        {{"old.json", "busy-slower.json", "--fail-above", "5"}, 1},
        {{"old.json", "few.json", "--fail-above", "5"}, 3},
        {{"old.json", "few.json"}, 0}, // cannot be judged, but no gate asked for
        {{"old.json", "launches-object.json", "--fail-above", "5"}, 0},
        {{"one-launch.json", "one-launch.json", "--fail-above", "5"}, 3},
        {{"one-launch.json", "one-launch-slower.json", "--fail-above", "5"}, 3},
        {{"old.json", "all-slower.json", "--fail-above", "5"}, 1},
        {{"old.json", "all-slower.json", "--fail-above", "5", "--relative-to", "base"}, 0},
        {{"old.json", "relatively-slower.json", "--fail-above", "5", "--relative-to", "base"}, 1},
        {{"old.json", "same.json", "--relative-to", "nobody"}, 2},
        {{"old.json", "same.json", "--gate", "nobody"}, 2},
        // The reference has no ratio of its own: a gate on it alone would judge nothing.
        {{"old.json", "all-slower.json", "--fail-above", "5", "--relative-to", "base", "--gate", "base"}, 2},
        {{"old.json", "same.json", "--html", ""}, 2},
        {{"old.json", "same.json", "--relative-to", ""}, 2},
        // One run a side without a calibration is compared in ticks; pooled runs have cycles only.
        {{"old.json", "uncalibrated.json", "--fail-above", "5"}, 0},
        {{"--old", "old.json", "--old", "same.json", "--new", "uncalibrated.json", "--fail-above", "5"}, 3},
        {{"--old", "old.json", "--old", "uncalibrated.json", "--new", "same.json", "--fail-above", "5"}, 3},
        {{"--old", "old.json", "--old", "same.json", "--new", "slower.json", "--fail-above", "5"}, 1},
        // base only moved: 20 % slower, shown, not judged; unless the gate names it.
        {{"coded.json", "edited-same.json", "--fail-above", "5"}, 0},
        {{"coded.json", "edited-same.json", "--fail-above", "5", "--gate", "base"}, 1},
        {{"coded.json", "edited-slower.json", "--fail-above", "5"}, 1},
        {{"coded.json", "coded.json", "--fail-above", "5"}, 0},
        // A median against a 10th percentile is no change of the routine:
        // no verdict, whichever way the figures went, nor through ratios.
        {{"old.json", "low.json", "--fail-above", "5"}, 3},
        {{"low.json", "old.json", "--fail-above", "5"}, 3},
        {{"old.json", "low-slower.json", "--fail-above", "5"}, 3},
        {{"old.json", "low-slower.json", "--fail-above", "5", "--relative-to", "base"}, 3},
        {{"old.json", "low.json"}, 0},
        {{"low.json", "low-slower.json", "--fail-above", "5"}, 1},
        // Other calls per sample are said, and judged still.
        {{"old.json", "fixed-calls-slower.json", "--fail-above", "5"}, 1},
        {{"fixed-calls.json", "old.json", "--fail-above", "5"}, 0},
        // A file that does not say its estimator is not taken to differ.
        {{"unsaid.json", "low-slower.json", "--fail-above", "5"}, 1},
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
    // The first line says why gated rows cannot be judged; rows say what their code did.
    const struct {
        // These first lines are prefixes, unlike those of the next table. The row is looked for in
        // the whole output, so it may also be text outside the table of routines, such as the line
        // that names the gate.
        std::vector<std::string> arguments;
        std::string first_line;
        std::string row;
    } reasons[] = {
        {{"old.json", "few.json"},
         "cannot judge: its figure took in busy rounds, for want of quiet ones (2 of 2 gated rows)",
         ""},
        {{"one-launch.json", "one-launch.json"}, "cannot judge: one launch in a file", ""},
        // The old and new columns are the files' estimates: the mean of the launches' figures.
        {{"old.json", "same.json"}, "the runs' figures in cycles per call", "20.02"},
        {{"coded.json", "edited-same.json"},
         "the runs' figures in cycles per call",
         "not judged: moved only, from 352 (line+32) to 368 (line+48)"},
        {{"coded.json", "edited-same.json"},
         "the runs' figures in cycles per call",
         "gate: the routines whose code changed (v_htodw)"},
    };
    // Files measured otherwise say so on their first line, one line.
    const std::string estimators =
        "the files differ in estimator (old \"median\", new \"low\"; no row is judged across estimators)";
    // Starts at "in" so that it can follow both "the files differ " and the estimators' sentence
    // with " and ", as the cases below join it.
    const std::string calls = "in calls per sample (old chosen per cell, new 5000)";
    // The whole first line when no difference is reported, which includes the case where one file
    // does not say how it was measured.
    const std::string usual = "the runs' figures in cycles per call with their 95% intervals over launches; "
                              "launches: 3 old, 3 new";
    // The escape byte in hostile-estimator.json has to be printed as the four characters \x1B,
    // never as the raw byte, which a terminal would act on.
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
        std::string row;
    } mismatches[] = {
        {{"old.json", "low-slower.json"}, estimators, "cannot judge: the files' estimators differ"},
        {{"old.json", "low-fixed-calls.json"}, estimators + " and " + calls, ""},
        {{"old.json", "fixed-calls.json"}, "the files differ " + calls, "same"},
        {{"fixed-calls.json", "old.json"},
         "the files differ in calls per sample (old 5000, new chosen per cell)",
         ""},
        {{"old.json", "same.json"}, usual, ""},
        {{"unsaid.json", "fixed-calls.json"}, usual, ""},
        {{"old.json", "hostile-estimator.json"},
         "the files differ in estimator (old \"median\", new \"\\x1B[2Jlow\"; no row is judged across "
         "estimators)",
         ""},
    };
    // Standard output can have one capture at a time, so each CaptureStdout is ended by
    // GetCapturedStdout before the next round begins.
    for (const auto &c : mismatches) {
        ::testing::internal::CaptureStdout();
        // The exit code is left unused here, as this loop is about the printed text.
        compare(c.arguments);
        const std::string output = ::testing::internal::GetCapturedStdout();
        std::string first = output.substr(0, output.find('\n'));
        // A line ended by "\r\n" still has its '\r' after the cut at '\n', and the exact
        // comparison below would fail on it.
        if (first.ends_with('\r')) first.pop_back();
        // Compares the whole line, so that anything added after the expected words, or a sentence
        // broken over two lines, is noticed.
        EXPECT_EQ(first, c.first_line) << output;
        EXPECT_NE(output.find(c.row), std::string::npos) << output;
    }
    for (const auto &c : reasons) {
        ::testing::internal::CaptureStdout();
        compare(c.arguments);
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Compares only as much as the expected text is long, because the line may go on, for
        // example with the intervals and the numbers of launches.
        EXPECT_EQ(output.substr(0, c.first_line.size()), c.first_line) << output;
        EXPECT_NE(output.find(c.row), std::string::npos) << output;
    }
    // The EXPECT checks above do not leave the test when they fail, so the folder is removed after
    // a failed case too.
    std::filesystem::remove_all(folder);
}

} // namespace
