/*
 * Checks the text hexlab makes of a measurement and what its readers take back from such text. One
 * fixed report with hand-computable figures goes through the Markdown, Google Benchmark JSON and
 * hexlab JSON writers, and the results are compared with those figures. Hand-written JSON
 * documents then go through read_run into merge_runs, or are refused with a reason. The last tests
 * close the circle: JSON is written to temporary files, a command line naming them is parsed, and
 * compare_command judges them. The small helpers undo the Markdown escaping and split text into
 * lines, so that expectations can name plain cells.
 */
#include "hexlab/commands/options.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/results/merged_results.h"
#include "hexlab/results/result_schema.h"
#include "hexlab/system/run_context.h"
#include "hexlab/system/tsc_rate.h"
#include "hexlab/text/csv_field.h"
#include "hexlab/text/markdown.h"
#include "hexlab/text/terminal_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Three routines on two texts, the second with a cell separator, a space
// and a slash in it; 10 calls per sample, a null-routine cost only on the
// second text, 0.5 ticks per core cycle and 2 ticks per nanosecond.
struct FixedReport {
    Options options;
    RunFacts facts;
    Measurement measurement;
    // Declared after the three members it is built from, since members are initialised in the
    // order of their declaration. The constructor fills those three only afterwards and the
    // writers still show the values, so the report looks at the members themselves; a copied
    // FixedReport would have a report tied to the original's.
    Report report{options, facts, measurement, {}, {}, {}, {}};

    FixedReport() {
        options.calls = 10;
        options.texts = {{"12", 0}, {"a|b c/d", 0}};
        facts.processor.brand = "Test CPU";
        facts.host = "testhost";
        facts.date = "2024-05-01T12:00:00+00:00";
        facts.executable = "hexlab";
        facts.tsc_ticks_per_second = 2e9;
        measurement.routines = {&lab_routines[0], &lab_routines[1], &lab_routines[2]};
        measurement.references.resize(3);
        // Value and expected result are both 0x12, since emplace returns the value it has just
        // stored, so the cell passes its check and only its ticks differ from call to call.
        auto checked = [](std::vector<std::uint64_t> ticks) {
            Cell cell;
            cell.value = cell.expected.emplace(0x12);
            cell.ticks = std::move(ticks);
            cell.calls = 10;
            return cell;
        };
        // A result that differs from the expected one, and no ticks: this cell has a check to
        // report but no cost.
        Cell wrong;
        wrong.value = 1;
        wrong.expected = 2;
        // The opposite of the wrong cell: it has samples, but no expected value to check a result
        // against.
        Cell unchecked;
        unchecked.ticks = {100, 100, 100};
        unchecked.calls = 10;
        // One row per routine, one column per text; costs and the readers' results are indexed the
        // same way.
        measurement.cells = {
            {checked({100, 102, 101}), checked({200, 202, 204})},
            {wrong, unchecked},
            {checked({100, 200, 150}), checked({300, 300, 300})}, // the first unstable
        };
        // One list per text: nothing for the first, and 10 ticks over 10 calls for the second,
        // which takes 1 tick per call off that column's figures.
        measurement.null_ticks = {{0, 0, 0}, {10, 10, 10}};
        measurement.null_calls = {10, 10};
        report.costs = cell_costs(measurement);
        // Three equal rounds make the median exactly 0.5, so a figure in cycles is twice the
        // figure in ticks.
        report.calibration.ticks_per_cycle = {0.5, 0.5, 0.5};
        report.calibration.summary = summarise(report.calibration.ticks_per_cycle);
        add_figures(report);
    }
};

// The cells of one Markdown table line, unescaped.
std::vector<std::string> markdown_cells(const std::string &line) {
    std::vector<std::string> cells;
    std::string cell;
    bool started = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Tested before the bar, so that an escaped bar joins the cell instead of ending it: "|
        // a\|b |" gives the one cell "a|b". The bound on i leaves a backslash at the very end of
        // the line as an ordinary character.
        if (line[i] == '\\' && i + 1 < line.size()) {
            cell += line[++i];
        } else if (line[i] == '|') {
            // The first bar only opens the row, and each later one closes a cell. The cut counts
            // on a space on either side of the cell's text, as the writers put there.
            if (started) cells.push_back(cell.substr(1, cell.size() - 2)); // the spaces around
            started = true;
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// Only text closed by a line end counts as a line: "a\nb" gives just "a". A writer that forgot its
// last line end therefore comes out one line short in the tests that count lines.
std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// A line end becomes a space because a table row has to stay on one line. The first case holds
// characters that are left alone, among them quotes, parentheses and the number sign.
TEST(Markdown, EscapesWhatWouldBeMarkupOrEndACell) {
    const struct {
        const char *text, *escaped;
    } cases[] = {
        {"plain 1.5 (x) #2 - \"q\"", "plain 1.5 (x) #2 - \"q\""},
        {"a|b", "a\\|b"},
        {"x_y*z`w", "x\\_y\\*z\\`w"},
        {"<b>&amp;", "\\<b\\>\\&amp;"},
        {"~$![]\\", "\\~\\$\\!\\[\\]\\\\"},
        {"two\nlines", "two lines"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markdown_escaped(c.text), c.escaped) << c.text;
}

// A reader splits fields at commas and records at line ends only outside
// quotes, and reads a doubled quote inside them as one.
// A writer's text that its stream could not take whole (a string of a 32-bit
// process stops at 1 GiB) is never written as if it were the whole file.
TEST(ResultFiles, AWriterCutShortIsAFailureNotAFile) {
    std::ostringstream whole;
    whole << "a,b\n";
    EXPECT_EQ(whole_text(whole), "a,b\n");
    std::ostringstream cut;
    cut << "a,b\n";
    cut.setstate(std::ios::badbit); // as the stream sets it when its string can grow no more
    EXPECT_THROW(whole_text(cut), std::length_error);
}

// Even the empty field gets quotes. The apostrophe goes in front when the field's own first
// character is a risky one, before any escaping: a leading tab gives both the apostrophe and \x09,
// while "a=b", with its sign further in, gets neither.
TEST(Csv, AFieldIsQuotedWithItsQuotesDoubled) {
    const struct {
        std::string text, field;
    } cases[] = {
        {"", "\"\""},
        {"v_htodw", "\"v_htodw\""},
        {"a,b", "\"a,b\""},
        {"say \"12\"", "\"say \"\"12\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\\x0Alines\""}, // no control character reaches a cell
        // What a spreadsheet would run as a formula stays text.
        {"=1+1", "\"'=1+1\""},
        {"+2", "\"'+2\""},
        {"-3", "\"'-3\""},
        {"@A1", "\"'@A1\""},
        {"\tx", "\"'\\x09x\""},
        {"a=b", "\"a=b\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

TEST(Markdown, RunTableHasAColumnPerTextARowPerRoutineAndKeepsTheMarks) {
    FixedReport fixed;
    const auto lines = lines_of(markdown_text(fixed.report));
    // The headline and an empty line, then the table's head and its alignment row, then one row
    // for each of the three routines.
    ASSERT_EQ(lines.size(), 2u + 2 + 3) << markdown_text(fixed.report);
    EXPECT_NE(lines[0].find("Test CPU"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("0.5000 ticks per core cycle"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(markdown_cells(lines[2]), (std::vector<std::string>{"contestant", "\"12\"", "\"a|b c/d\""}));
    EXPECT_EQ(lines[3], "| :--- | ---: | ---: |");
    const std::string first = lab_routines[0].name, second = lab_routines[1].name,
                      third = lab_routines[2].name;
    // The median sample over its 10 calls, less the null routine's ticks per call, over 0.5 ticks
    // per cycle: 101 / 10 = 10.1 ticks make 20.20 cycles, and 202 / 10 - 1 = 19.2 ticks make
    // 38.40.
    EXPECT_EQ(markdown_cells(lines[4]), (std::vector<std::string>{first, "20.20", "38.40"}));
    // A wrong result takes the place of the figure, while an unchecked one keeps its figure and
    // gets a mark: (100 / 10 - 1) / 0.5 = 18.00.
    EXPECT_EQ(
        markdown_cells(lines[5]),
        (std::vector<std::string>{second, "WRONG: 0x00000001, expected 0x00000002", "18.00 unchecked"}));
    // Samples of 100, 200 and 150 ticks have the median 150, hence 30.00, but lie too far apart to
    // go unmarked. The second cell is (300 / 10 - 1) / 0.5 = 58.00.
    EXPECT_EQ(markdown_cells(lines[6]), (std::vector<std::string>{third, "30.00 unstable", "58.00"}));
}

TEST(GbenchJson, ContextHasTheReadersKeysAndHexlabsFactsAsStrings) {
    FixedReport fixed;
    const json document = json::parse(gbench_json_text(fixed.report));
    ASSERT_TRUE(document.contains("benchmarks"));
    const json &context = document.at("context");
    EXPECT_EQ(context.at("date"), "2024-05-01T12:00:00+00:00");
    EXPECT_EQ(context.at("host_name"), "testhost");
    EXPECT_EQ(context.at("executable"), "hexlab");
    // The number of processors, the scaling and the build type depend on the host and the build,
    // so only their types and a least count are checked.
    EXPECT_TRUE(context.at("num_cpus").is_number_integer());
    EXPECT_GE(context.at("num_cpus").get<int>(), 1);
    // The counter's rate in millions: 2e9 ticks per second over 1e6.
    EXPECT_EQ(context.at("mhz_per_cpu"), 2000);
    EXPECT_TRUE(context.at("cpu_scaling_enabled").is_boolean());
    EXPECT_TRUE(context.at("library_build_type").is_string());
    EXPECT_EQ(context.at("json_schema_version"), 1);
    EXPECT_EQ(context.at("processor"), "Test CPU");
    for (const char *fact : {"calibration", "hypervisor", "confined_to", "serialisation", "time_conversion"})
        EXPECT_TRUE(context.at(fact).is_string()) << fact;
    EXPECT_NE(context.at("time_conversion").get<std::string>().find("2000000000 ticks per second"),
              std::string::npos);
}

TEST(GbenchJson, AnIterationPerSampleThenAggregatesThatMatchThem) {
    FixedReport fixed;
    const json document = json::parse(gbench_json_text(fixed.report));
    // Entries are sorted by run_type and grouped by run_name, which an aggregate shares with its
    // samples although its own name has a suffix. Three routines on two texts, less the wrong
    // cell, leave five groups.
    std::map<std::string, std::vector<json>> iterations, aggregates;
    for (const json &entry : document.at("benchmarks")) {
        EXPECT_EQ(entry.at("time_unit"), "ns");
        EXPECT_EQ(entry.at("threads"), 1);
        EXPECT_EQ(entry.at("repetitions"), 3);
        (entry.at("run_type") == "iteration" ? iterations : aggregates)[entry.at("run_name")].push_back(
            entry);
    }
    const std::string first = lab_routines[0].name, second = lab_routines[1].name;
    const std::string odd_text = "/a|b\\x20c\\x2Fd"; // one token: no space, no second slash
    // The wrong cell has no samples and no entries.
    EXPECT_EQ(iterations.size(), 5u);
    EXPECT_EQ(iterations.count(second + "/12"), 0u);
    ASSERT_EQ(iterations.count(first + odd_text), 1u);

    // 200, 202, 204 ticks per 10 calls; the null routine's 10 off the cycles
    // only, since the readers want a whole stretch's time.
    const auto &samples = iterations[first + odd_text];
    ASSERT_EQ(samples.size(), 3u);
    for (std::size_t index = 0; index < samples.size(); ++index) {
        const json &sample = samples[index];
        EXPECT_EQ(sample.at("name"), first + odd_text);
        EXPECT_EQ(sample.at("repetition_index"), index);
        // The family counts the routines and the instance counts the texts within one, both from
        // 0: here the first routine on the second text.
        EXPECT_EQ(sample.at("family_index"), 0);
        EXPECT_EQ(sample.at("per_family_instance_index"), 1);
        EXPECT_EQ(sample.at("iterations"), 10);
        // For the first sample, 200 ticks over 10 calls are 20 a call: 10 ns at 2 ticks per
        // nanosecond, and (20 - 1) / 0.5 = 38 cycles once the null routine's tick is off.
        const double ticks_per_call = 20.0 + 0.2 * static_cast<double>(index);
        EXPECT_DOUBLE_EQ(sample.at("real_time").get<double>(), ticks_per_call / 2);
        EXPECT_DOUBLE_EQ(sample.at("cpu_time").get<double>(), ticks_per_call / 2);
        EXPECT_DOUBLE_EQ(sample.at("cycles").get<double>(), (ticks_per_call - 1) * 2);
    }

    // The expected aggregates are worked out from the file's own iteration entries rather than
    // from the fixture, so the two kinds of entry have to agree with each other.
    for (const auto &[name, entries] : iterations) {
        SCOPED_TRACE(name);
        std::vector<double> times;
        for (const json &entry : entries)
            times.push_back(entry.at("real_time"));
        const double mean = (times[0] + times[1] + times[2]) / 3;
        double squares = 0;
        for (double time : times)
            squares += (time - mean) * (time - mean);
        // The deviation of a sample: the squares over one less than the three times. Times of 10,
        // 10.1 and 10.2 ns have the mean 10.1, squares of 0.02 in all, and so a deviation of 0.1.
        const double stddev = std::sqrt(squares / 2);
        // The cv is written as a plain fraction, about 0.0099 for those times, although its unit
        // is called a percentage; the other three are in the entry's time unit.
        const std::map<std::string, std::pair<double, const char *>> expected = {
            {"mean", {mean, "time"}},
            {"median", {median_of(times), "time"}},
            {"stddev", {stddev, "time"}},
            {"cv", {stddev / mean, "percentage"}},
        };
        ASSERT_EQ(aggregates[name].size(), expected.size());
        for (const json &aggregate : aggregates[name]) {
            const std::string kind = aggregate.at("aggregate_name");
            ASSERT_EQ(expected.count(kind), 1u) << kind;
            EXPECT_EQ(aggregate.at("name"), name + "_" + kind);
            EXPECT_EQ(aggregate.at("aggregate_unit"), expected.at(kind).second);
            EXPECT_NEAR(aggregate.at("real_time").get<double>(), expected.at(kind).first, 1e-9) << kind;
            EXPECT_NEAR(aggregate.at("cpu_time").get<double>(), expected.at(kind).first, 1e-9) << kind;
        }
    }
}

// The bounds on the rate are wide enough for different hosts but not for a slip in the units: a
// counter of 2e9 ticks per second, counted per millisecond, would give 2e6 and fall below the
// lower one.
TEST(RunContext, DateIsIso8601InUtcAndTheCounterRateIsPlausible) {
    EXPECT_EQ(iso8601_utc(0), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(iso8601_utc(1714564800), "2024-05-01T12:00:00+00:00");
    const double rate = tsc_ticks_per_second();
    EXPECT_GT(rate, 1e8) << "a counter slower than 100 MHz, or seconds taken for milliseconds";
    EXPECT_LT(rate, 1e11);
}

// A dash as the file name means standard output, and two documents written there would run into
// one another. An exit code of -1 says that the command line was accepted and the command may go
// on; 2 refuses it.
TEST(ResultFiles, OnlyOneMayGoToStandardOutput) {
    const char *one[] = {"hexlab", "--markdown", "-", "--csv", "run.csv"};
    const ParsedCommandLine accepted = parse_command_line(5, one);
    EXPECT_EQ(accepted.exit_code, -1) << accepted.message;
    EXPECT_EQ(accepted.options.output_files.at("markdown"), "-");
    const char *two[] = {"hexlab", "--markdown", "-", "--gbench-json", "-"};
    const ParsedCommandLine refused = parse_command_line(5, two);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.message.find("standard output"), std::string::npos) << refused.message;
}

// Two hand-made runs of the same processor on two hosts: the second lacks
// a routine and has a text the first lacks, and its calibration was not
// usable. Keys merge does not read are there as newer files have them.
const json run_a = json::parse(R"({
  "program": "hexlab", "schema_version": 2,
  "header": {"processor": "CPU A", "host": "alpha.example.org", "calibration": {"usable": true}},
  "results": [
    {"routine": "r1", "text": "12", "check": "ok", "rank": 2,
     "cycles_per_call": {"median": 10.5, "unstable": false}, "ticks_per_call": {"median": 8.0}},
    {"routine": "r2", "text": "12", "check": "wrong"},
    {"routine": "only_a", "text": "12", "check": "ok", "cycles_per_call": {"median": 3.0}}
  ]})");
// Its routines come in another order than in the first run, so rows joined by position instead of
// name would show. It has no schema_version, and r2 has ticks but no cycles.
const json run_b = json::parse(R"({
  "program": "hexlab",
  "header": {"processor": "CPU A", "host": "beta", "calibration": {"usable": false}},
  "results": [
    {"routine": "r2", "text": "12", "check": "unchecked", "ticks_per_call": {"median": 7.25}},
    {"routine": "r1", "text": "12", "check": "ok", "cycles_per_call": {"median": 20.2, "unstable": true}},
    {"routine": "r1", "text": "ff", "check": "ok", "cycles_per_call": {"median": 4.0}}
  ]})");

// A file that should have been readable fails the test with the reader's reason, and the empty run
// handed back lets the test go on without touching an empty optional.
MachineRun read(const json &document, const std::string &file) {
    std::string problem;
    const auto run = read_run(document, file, problem);
    EXPECT_TRUE(run) << problem;
    return run.value_or(MachineRun{});
}

TEST(Merge, JoinsOnSharedRoutinesAndTextsAndListsTheRest) {
    const MergedTable table = merge_runs({read(run_a, "a.json"), read(run_b, "b.json")});
    // Both runs have the same brand, so the host tells them apart, cut at its first dot. The
    // entries left out name the file as it was given to read.
    EXPECT_EQ(table.machines, (std::vector<std::string>{"CPU A (alpha)", "CPU A (beta)"}));
    EXPECT_EQ(table.routines, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(table.texts, (std::vector<std::string>{"12"}));
    EXPECT_EQ(table.left_out,
              (std::vector<std::string>{"routine only_a: only in a.json", "text \"ff\": only in b.json"}));

    const auto lines = lines_of(merged_markdown(table));
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(markdown_cells(lines[2]),
              (std::vector<std::string>{"contestant", "text", "CPU A (alpha)", "CPU A (beta)"}));
    // Cycles are preferred to ticks where a file has both, as the first one does for r1. The
    // second file's 20.2 cycles, marked unstable under a calibration that is not usable, come out
    // rounded as ~20.
    EXPECT_EQ(markdown_cells(lines[4]), (std::vector<std::string>{"r1", "\"12\"", "10.50", "~20 unstable"}));
    // Without a figure in cycles the ticks are shown, with their unit so that they are not taken
    // for cycles; a wrong result shows no figure.
    EXPECT_EQ(markdown_cells(lines[5]),
              (std::vector<std::string>{"r2", "\"12\"", "wrong", "7.25 ticks unchecked"}));
    // What was left out is listed below the table as well, with its names escaped like the cells.
    const std::string markdown = merged_markdown(table);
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
    // A brand found once stands alone, even if two machines share a host. Equal brands get the
    // host, and the file name joins it where the hosts are equal too, or stands in for a host that
    // is empty.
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
    // All of these are valid JSON, so what is refused is their shape: no object at the top, no
    // program, no header and results, results that are not a list, a result without its routine,
    // and a text that is a number.
    const char *documents[] = {
        R"([1, 2])",
        R"({"context": {}, "benchmarks": []})", // Google Benchmark's, not hexlab's
        R"({"program": "hexlab"})",
        R"({"program": "hexlab", "header": {}, "results": {}})",
        R"({"program": "hexlab", "header": {}, "results": [{"text": "1"}]})",
        R"({"program": "hexlab", "header": {}, "results": [{"routine": "r", "text": 1}]})",
    };
    for (const char *document : documents) {
        std::string problem;
        EXPECT_FALSE(read_run(json::parse(document), "x.json", problem)) << document;
        EXPECT_FALSE(problem.empty()) << document;
        // The reason has to fit on one line of a message.
        EXPECT_EQ(problem.find('\n'), std::string::npos);
    }
}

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
        // The results are stored routine by routine, with the texts running fastest: with two
        // texts, index 5 is routine 2 on text 1.
        const std::size_t routine = index / texts, text = index % texts;
        SCOPED_TRACE(std::to_string(routine) + ", " + std::to_string(text));
        const StoredResult &result = run.results[index];
        const CellCost &cost = fixed.report.costs[routine][text];
        EXPECT_EQ(result.routine, measurement.routines[routine]->name);
        EXPECT_EQ(result.text, escaped(fixed.options.texts[text].bytes));
        EXPECT_EQ(result.check, check_text(measurement.cells[routine][text]));
        // Compared for exact equality, unlike the medians below: the samples must survive the way
        // through text without losing a digit.
        EXPECT_EQ(result.net_ticks_per_call, cost.ticks_per_call);
        EXPECT_EQ(result.kept, cost.kept);
        // A cell that was not timed, such as the wrong one, has neither median, and the loop
        // leaves it before reading the empty optionals.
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
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // compare_command opens it.
    std::ofstream(file, std::ios::binary) << written;
    // Kept in a variable of its own because argv holds bare pointers into it.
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
        // An empty list of results is acceptable, so the version alone decides whether the
        // document is read.
        std::string document = R"({"program": "hexlab", "header": {}, "results": [])";
        // Pasted in as raw JSON, so that a string, a null or a fraction reaches the reader with
        // its own type: "2" in quotes is refused where the number 2 is read.
        if (c.version) document += std::string(R"(, "schema_version": )") + c.version;
        document += "}";
        std::string problem;
        EXPECT_EQ(read_run(json::parse(document), "x.json", problem).has_value(), c.read) << document;
        if (!c.read) {
            EXPECT_NE(problem.find("schema version"), std::string::npos) << problem;
        }
    }
}

// Facts no run of hexlab writes, which would send compare and merge astray:
// a launch number far past the file's launches (an index compare sizes its
// lists by), a calibration that makes 10^300 cycles of a call, a launch
// count the data do not hold.
TEST(ResultSchema, RefusesLaunchesAndCalibrationsNoRunHas) {
    // One result with three samples, where launch_list gives the launch of each. The arguments are
    // raw JSON, so launches can be a bare number or an object with a count.
    const auto document = [](const char *launches, const char *ticks_per_cycle, const char *launch_list) {
        return json::parse(std::string(R"({"program": "hexlab", "header": {"launches": )") + launches +
                           R"(, "calibration": {"usable": true, "ticks_per_cycle": )" + ticks_per_cycle +
                           R"(}}, "results": [{"routine": "r", "text": "1", "check": "ok",
                              "net_ticks_per_call": [1, 2, 3], "cycles_per_call": {"median": 4},
                              "ticks_per_call": {"median": 2}, "launch": )" +
                           launch_list + "}]}");
    };
    // The cases sit on both sides of each limit. Launch counts of 1 and 100 are read, 0 and 101
    // are not; 0.05 and 20 ticks per cycle are read, 0.049 and 20.5 are not. Launches are numbered
    // from 0, so launch 3 is already outside a file of 3. A launch may lack samples: three samples
    // are enough for a count of 100.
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

// Files measured with other estimators, or other calls per sample, are not
// one measurement taken twice: compare's first line says so, and across
// estimators no row gets a verdict.
TEST(ResultSchema, CompareSaysFirstWhenTheFilesWereMeasuredUnlike) {
    // All the files get the same samples and differ only in the header's estimator and calls, so a
    // difference in what compare says can come from nothing else. The calls are parsed as JSON to
    // allow null, which compare words as chosen by the pilot.
    const auto file = [](const char *estimator, const char *calls) {
        json results = json::array();
        for (const auto &[routine, cost] : {std::pair{"a", 10.0}, std::pair{"b", 20.0}}) {
            std::vector<double> net;
            std::vector<std::size_t> launch;
            for (std::size_t l = 0; l < 3; ++l)
                for (std::size_t i = 0; i < 40; ++i) {
                    // Five values in turn, at most 0.4 % above the cost: 10, 10.01, 10.02, 10.03
                    // and 10.04 for routine a. Each launch holds eight rounds of them, so the
                    // launches agree with each other.
                    net.push_back(cost * (1 + 0.001 * double(i % 5)));
                    launch.push_back(l);
                }
            // The JSON library makes an object of a braced list whose elements are all pairs
            // beginning with a string, so this adds one object to the array; the header below is
            // built the same way.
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
    // Each unlike pair is compared both ways round, since the warning names the old file's setting
    // first. Unlike estimators take the verdicts away, while unlike calls per sample only bring
    // the warning.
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
        // The capture ends before the expectations, so that their own messages are not swallowed
        // by it.
        const std::string output = ::testing::internal::GetCapturedStdout();
        // Without --fail-above there is no gate, so even rows left inconclusive end in 0.
        EXPECT_EQ(compared.exit_code, 0) << compared.error;
        // The output's lines end in a carriage return and a line feed, so the cut at the first
        // carriage return leaves the first line alone; a warning further down would not pass.
        EXPECT_TRUE(output.substr(0, output.find('\r')).starts_with(c.first_line)) << output;
        const bool judged = output.find("inconclusive: the files' estimators differ") == std::string::npos;
        EXPECT_EQ(judged, c.verdicts) << output;
        // Since the samples are identical, "same" is the verdict that would slip through if the
        // estimators were ignored.
        if (!c.verdicts) {
            EXPECT_EQ(output.find("same\r\n"), std::string::npos) << output;
        }
    }
    std::filesystem::remove_all(folder);
}

} // namespace
