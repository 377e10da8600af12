#include "hexlab/commands/options.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/results/merged_results.h"
#include "hexlab/results/result_schema.h"
#include "hexlab/text/terminal_text.h"
#include "tests/hexlab/fixtures/fixed_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using nlohmann::json;

// The readers on what the JSON writer writes: every figure compare and
// merge take from a result file comes back as the report holds it.
TEST(ResultSchema, ReadsBackWhatTheJsonWriterWrites) {
    FixedReport fixed;
    const std::string written = json_text(fixed.report);
    const StoredRun run = json::parse(written).get<StoredRun>();
    EXPECT_EQ(run.processor, "Test CPU");
    EXPECT_EQ(run.host, "testhost");
    EXPECT_EQ(run.calibration_usable, std::optional<bool>(true));
    EXPECT_DOUBLE_EQ(run.ticks_per_cycle, 0.5);
    const Measurement &measurement = fixed.measurement;
    const std::size_t texts = fixed.options.texts.size();
    ASSERT_EQ(run.results.size(), measurement.routines.size() * texts);
    for (std::size_t index = 0; index < run.results.size(); ++index) {
        const std::size_t routine = index / texts, text = index % texts;
        SCOPED_TRACE(std::to_string(routine) + ", " + std::to_string(text));
        const StoredResult &result = run.results[index];
        const CellCost &cost = fixed.report.costs[routine][text];
        EXPECT_EQ(result.routine, measurement.routines[routine]->name);
        EXPECT_EQ(result.text, escaped(fixed.options.texts[text].bytes));
        EXPECT_EQ(result.check, measurement.cells[routine][text].check());
        EXPECT_EQ(result.net_ticks_per_call, cost.ticks_per_call);
        EXPECT_EQ(result.kept, cost.kept);
        ASSERT_EQ(result.median_ticks.has_value(), cost.timed);
        ASSERT_EQ(result.median_cycles.has_value(), cost.timed);
        if (!cost.timed) continue;
        EXPECT_DOUBLE_EQ(*result.median_ticks, cost.ticks.median);
        EXPECT_DOUBLE_EQ(*result.median_cycles, cost.ticks.median / 0.5);
        EXPECT_EQ(result.unstable, cost.ticks.unstable);
    }

    // Merge and compare take the same file, through the command line.
    std::string problem;
    const auto merged = read_run(json::parse(written), "run.json", problem);
    ASSERT_TRUE(merged) << problem;
    EXPECT_EQ(merged->routines.size(), measurement.routines.size());
    EXPECT_EQ(merged->texts.size(), texts);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "hexlab-schema-test.json";
    std::ofstream(file, std::ios::binary) << written;
    const std::string path = file.string();
    const char *argv[] = {"hexlab", "compare", path.c_str(), path.c_str(), "--fail-above", "5"};
    const ParsedCommandLine parsed = parse_command_line(6, argv);
    ASSERT_EQ(parsed.exit_code, -1) << parsed.message;
    const CommandResult compared = compare_command(parsed.compare);
    // Read whole; one launch in each file and three samples a cell are too
    // few to judge: inconclusive, which the gate exits 3 for.
    EXPECT_EQ(compared.exit_code, inconclusive_exit_code) << compared.error;
    std::filesystem::remove(file);
}

// Per launch, what the run said of it: left out, slowed by the host.
TEST(ResultSchema, ReadsWhichLaunchesWereLeftOutOrSlowed) {
    FixedReport fixed;
    const json written = json::parse(json_text(fixed.report));
    for (const bool slowed : {false, true}) {
        json document = written;
        document["header"]["launches"] = {
            {"count", 1u}, {"per_launch", {{{"left_out", !slowed}, {"slowed_by_host", slowed}}}}};
        const StoredRun run = document.get<StoredRun>();
        EXPECT_EQ(run.launch_left_out, std::vector<bool>{!slowed});
        EXPECT_EQ(run.launch_slowed, std::vector<bool>{slowed});
    }
}

// One version check for every reader: merge refuses what compare refuses.
TEST(ResultSchema, ReadsTheVersionsItKnowsAndNoOther) {
    const struct {
        const char *version; // the value of schema_version; none: the key left out
        bool read;
    } cases[] = {
        {nullptr, true}, // version 1 had no key
        {"1", true},     {"2", true},      {"0", false},    {"3", false},   {"99", false},
        {"-1", false},   {"\"2\"", false}, {"null", false}, {"1.5", false},
    };
    for (const auto &c : cases) {
        std::string document = R"({"program": "hexlab", "header": {}, "results": [])";
        if (c.version) document += std::string(R"(, "schema_version": )") + c.version;
        document += "}";
        std::string problem;
        EXPECT_EQ(read_run(json::parse(document), "x.json", problem).has_value(), c.read) << document;
        if (!c.read) {
            EXPECT_NE(problem.find("schema version"), std::string::npos) << problem;
        }
    }
}

// The bound of a cost a call can have, at its edge and just past it, on
// both sides of zero, for a cell's median and for its samples; a calibration
// of no ticks per cycle, or fewer, is none.
TEST(ResultSchema, CostsUpToTheBoundAndNotPastIt) {
    const struct {
        const char *median;
        const char *samples;
        const char *ticks_per_cycle;
        bool read;
    } cases[] = {
        {"1e9", "[1]", nullptr, true},
        {"1.000001e9", "[1]", nullptr, false},
        {"-1e9", "[1]", nullptr, true},
        {"-1.000001e9", "[1]", nullptr, false},
        {"5", "[1e9, -1e9]", nullptr, true},
        {"5", "[1.000001e9]", nullptr, false},
        {"5", "[-1.000001e9]", nullptr, false},
        {"5", "[1]", "0.79", true},
        {"5", "[1]", "0", false},
        {"5", "[1]", "-0.5", false},
    };
    for (const auto &c : cases) {
        std::string header = "{}";
        if (c.ticks_per_cycle)
            header = std::string(R"({"calibration": {"ticks_per_cycle": )") + c.ticks_per_cycle + "}}";
        // Calibrated, a result carries its cycles too.
        const std::string cycles =
            c.ticks_per_cycle ? std::string(R"(, "cycles_per_call": {"median": 1})") : "";
        const std::string document =
            std::string(R"({"program": "hexlab", "schema_version": 2, "header": )") + header +
            R"(, "results": [{"routine": "v_htodw", "text": "1", "ticks_per_call": {"median": )" + c.median +
            "}" + cycles + R"(, "net_ticks_per_call": )" + c.samples + "}]}";
        std::string problem;
        EXPECT_EQ(read_run(json::parse(document), "x.json", problem).has_value(), c.read)
            << document << problem;
    }
}

// Facts no run of hexlab writes, which would send compare and merge astray:
// a launch number far past the file's launches (an index compare sizes its
// lists by), a calibration that makes 10^300 cycles of a call, a launch
// count the data do not hold.
TEST(ResultSchema, RefusesLaunchesAndCalibrationsNoRunHas) {
    const auto document = [](const char *launches, const char *ticks_per_cycle, const char *launch_list) {
        return json::parse(std::string(R"({"program": "hexlab", "header": {"launches": )") + launches +
                           R"(, "calibration": {"usable": true, "ticks_per_cycle": )" + ticks_per_cycle +
                           R"(}}, "results": [{"routine": "r", "text": "1", "check": "ok",
                              "net_ticks_per_call": [1, 2, 3], "cycles_per_call": {"median": 4},
                              "ticks_per_call": {"median": 2}, "launch": )" +
                           launch_list + "}]}");
    };
    const struct {
        const char *launches, *ticks_per_cycle, *launch_list;
        const char *refusal; // part of the reason; none: read
    } cases[] = {
        {"3", "0.5", "[0, 1, 2]", nullptr},
        {R"({"count": 3})", "0.5", "[0, 1, 2]", nullptr},
        {"100", "0.05", "[0, 50, 99]", nullptr},
        {"1", "20", "[0, 0, 0]", nullptr},
        {"3", "0.5", "[0, 1, 3]", "a sample of launch 3, in a file of 3 launches"},
        {"2", "0.5", "[0, 1, 4294967295]", "launch 4294967295"},
        {"2", "0.5", "[0, 1, 4294967296]", "launch"}, // past a 32-bit size_t: not wrapped to 0
        {"2", "0.5", "[0, 1, 4294967297]", "launch"},
        {"1", "0.5", "[0, 300000000, 0]", "launch 300000000"},
        {"4294967295", "0.5", "[0, 1, 1]", "a launch count of 4294967295"},
        {R"({"count": 101})", "0.5", "[0, 1, 1]", "a launch count of 101"},
        {"0", "0.5", "[0, 0, 0]", "a launch count of 0"},
        {"-2", "0.5", "[0, 0, 0]", "a launch count of -2"},
        {"2.5", "0.5", "[0, 0, 0]", "a launch count of 2.5"},
        {"3", "1e-300", "[0, 1, 2]", "a calibration of 1e-300 ticks per cycle"},
        {"3", "0.049", "[0, 1, 2]", "ticks per cycle"},
        {"3", "20.5", "[0, 1, 2]", "ticks per cycle"},
        {"3", "0", "[0, 1, 2]", "ticks per cycle"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.launches) + " " + c.ticks_per_cycle + " " + c.launch_list);
        std::string problem;
        const auto run = read_run(document(c.launches, c.ticks_per_cycle, c.launch_list), "x.json", problem);
        EXPECT_EQ(run.has_value(), c.refusal == nullptr) << problem;
        if (c.refusal) {
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
        }
    }
}

// Values no run writes, each refused on one short line: a nesting deeper
// than the stack would take to print or copy, a code offset past its page.
TEST(ResultSchema, RefusesDeepValuesAndOffsetsPastAPageOnOneLine) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const auto document = [](const std::string &version, const std::string &ci_low,
                             const std::string &offset) {
        return R"({"program": "hexlab", "schema_version": )" + version +
               R"(, "header": {}, "results": [{"routine": "r", "text": "1",
                  "ticks_per_call": {"estimate": 2, "ci_low": )" +
               ci_low + R"(, "ci_high": 3, "standard_error": 0.1, "degrees_of_freedom": 2},
                  "code": {"hash": "h", "page_offset": )" +
               offset + "}}]}";
    };
    const struct {
        std::string version, ci_low, offset;
        const char *refusal; // part of the reason; none: read
    } cases[] = {
        {"2", "1", "4095", nullptr},
        {deep, "1", "0", "schema version an array"},
        {"2", deep, "0", "ticks_per_call.ci_low of an array"},
        {"2", R"({"a": )" + deep + "}", "0", "ticks_per_call.ci_low of an object"},
        {"2", "1", "4096", "code.page_offset of 4096"},
        {"2", "1", "1099511627776", "code.page_offset of 1099511627776"},
        {"2", "\"" + std::string(300, 'x') + "\"", "0", "ci_low of \"xxx"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusal ? c.refusal : "read");
        std::string problem;
        const auto run = read_run(json::parse(document(c.version, c.ci_low, c.offset)), "x.json", problem);
        EXPECT_EQ(run.has_value(), c.refusal == nullptr) << problem;
        if (c.refusal) {
            EXPECT_NE(problem.find(c.refusal), std::string::npos) << problem;
            EXPECT_LT(problem.size(), 160u) << problem;
        }
    }
}

} // namespace
