/*
 * Takes stored runs from JSON text to a printed table and checks each stage. Two constant
 * documents pass through read_run into MachineRun values, merge_runs joins those into a
 * MergedTable, and merged_markdown renders it, so a wrong cell can come from any of the three. The
 * label test skips the JSON and fills MachineRun by hand, and the last test stops at read_run,
 * which has to refuse.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/results/merged_results.h"
#include "tests/hexlab/fixtures/markdown_cells.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Two hand-made runs of the same processor on two hosts: the second lacks
// a routine and has a text the first lacks, and its calibration was not
// usable. Keys merge does not read are there as newer files have them.
// Where a file gives the run's printed figure (estimate), merge shows that,
// as the run's table did, not the samples' median.
const json run_a = json::parse(R"({
  "program": "hexlab", "schema_version": 2,
  "header": {"processor": "CPU A", "host": "alpha.example.org", "calibration": {"usable": true}},
  "results": [
    {"routine": "r1", "text": "12", "check": "ok", "rank": 2,
     "cycles_per_call": {"estimate": 10.5, "median": 10.9, "unstable": false},
     "ticks_per_call": {"estimate": 8.0, "median": 8.3}},
    {"routine": "r2", "text": "12", "check": "wrong"},
    {"routine": "only_a", "text": "12", "check": "ok", "cycles_per_call": {"median": 3.0}}
  ]})");

// The routines stand in another order than in run_a, so a join by position instead of by name
// would mix up r1 and r2.
const json run_b = json::parse(R"({
  "program": "hexlab",
  "header": {"processor": "CPU A", "host": "beta", "calibration": {"usable": false}},
  "results": [
    {"routine": "r2", "text": "12", "check": "unchecked", "ticks_per_call": {"median": 7.25}},
    {"routine": "r1", "text": "12", "check": "ok", "cycles_per_call": {"median": 20.2, "unstable": true}},
    {"routine": "r1", "text": "ff", "check": "ok", "cycles_per_call": {"median": 4.0}}
  ]})");

// A fatal ASSERT cannot be used in a function that returns a value, so a refused document is
// recorded as a failure and an empty run goes on to the caller.
MachineRun read(const json &document, const std::string &file) {
    std::string problem;
    const auto run = read_run(document, file, problem);
    EXPECT_TRUE(run) << problem;
    return run.value_or(MachineRun{});
}

TEST(Merge, JoinsOnSharedRoutinesAndTextsAndListsTheRest) {
    const MergedTable table = merge_runs({read(run_a, "a.json"), read(run_b, "b.json")});
    EXPECT_EQ(table.machines, (std::vector<std::string>{"CPU A (alpha)", "CPU A (beta)"}));
    EXPECT_EQ(table.routines, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(table.texts, (std::vector<std::string>{"12"}));
    // The table keeps only what both runs have: r1 is in both, but its text "ff" is not, so that
    // text is listed here and its 4.0 appears in no row.
    EXPECT_EQ(table.left_out,
              (std::vector<std::string>{"routine only_a: only in a.json", "text \"ff\": only in b.json"}));

    const auto lines = lines_of(merged_markdown(table));
    // Fatal, because lines[5] is read below and would be out of range in a shorter table.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(markdown_cells(lines[2]),
              (std::vector<std::string>{"contestant", "text", "CPU A (alpha)", "CPU A (beta)"}));
    // The estimate 10.5 wins over the median 10.9; run_b gives no estimate, so its median 20.2 is
    // used, rounded to ~20 because it is marked unstable.
    EXPECT_EQ(markdown_cells(lines[4]), (std::vector<std::string>{"r1", "\"12\"", "10.50", "~20 unstable"}));
    EXPECT_EQ(markdown_cells(lines[5]),
              (std::vector<std::string>{"r2", "\"12\"", "wrong", "7.25 ticks unchecked"}));
    const std::string markdown = merged_markdown(table);
    // The underscore is escaped in the markdown only; table.left_out holds the plain name.
    EXPECT_NE(markdown.find("routine only\\_a: only in a.json"), std::string::npos) << markdown;
}

TEST(Merge, ColumnLabelsTellEqualBrandsApart) {
    auto run = [](const char *brand, const char *host, const char *file) {
        MachineRun made;
        made.brand = brand;
        made.host = host;
        made.file = file;
        return made;
    };
    // A label grows only as far as needed: brand alone, then host up to its first dot, then file
    // where the host is equal or empty.
    const struct {
        std::vector<MachineRun> runs;
        std::vector<std::string> labels;
    } cases[] = {
        {{run("A", "h1", "1.json"), run("B", "h1", "2.json")}, {"A", "B"}},
        {{run("A", "h1.lan", "1.json"), run("A", "h2", "2.json"), run("B", "", "3.json")},
         {"A (h1)", "A (h2)", "B"}},
        {{run("A", "h1", "1.json"), run("A", "h1", "2.json")}, {"A (h1, 1.json)", "A (h1, 2.json)"}},
        {{run("A", "", "1.json"), run("A", "h2", "2.json")}, {"A (1.json)", "A (h2)"}},
        {{run("", "", "1.json")}, {"(no brand text)"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(merge_runs(c.runs).machines, c.labels);
}

TEST(Merge, RefusesWhatIsNotHexlabsJsonWithAReason) {
    // Each document gets further than the one before, down to a text that is a number.
    const char *documents[] = {
        R"([1, 2])",
        R"({"context": {}, "benchmarks": []})", // Google Benchmark's, not hexlab's
        R"({"program": "hexlab"})",
        R"({"program": "hexlab", "header": {}, "results": {}})",
        R"({"program": "hexlab", "header": {}, "results": [{"text": "1"}]})",
        R"({"program": "hexlab", "header": {}, "results": [{"routine": "r", "text": 1}]})",
    };
    for (const char *document : documents) {
        // Fresh for each document, so an earlier reason cannot pass for this one's.
        std::string problem;
        EXPECT_FALSE(read_run(json::parse(document), "x.json", problem)) << document;
        EXPECT_FALSE(problem.empty()) << document;
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

} // namespace
