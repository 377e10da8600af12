/*
 * Parses the JSON written for readers of Google Benchmark files and checks it against a report
 * with fixed numbers. The first test covers the context block, the second the benchmark entries.
 * There the samples serve as the source of truth: their mean, median, deviation and variation are
 * worked out again and compared with the aggregate entries of the same run name.
 */
#include "hexlab/measure/sampling.h"
#include "hexlab/output/writers.h"
#include "hexlab/results/result_schema.h"
#include "tests/hexlab/fixtures/fixed_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(GbenchJson, ContextHasTheReadersKeysAndHexlabsFactsAsStrings) {
    FixedReport fixed;
    const json document = json::parse(gbench_json_text(fixed.report));
    ASSERT_TRUE(document.contains("benchmarks"));
    const json &context = document.at("context");
    EXPECT_EQ(context.at("date"), "2024-05-01T12:00:00+00:00");
    EXPECT_EQ(context.at("host_name"), "testhost");
    EXPECT_EQ(context.at("executable"), "hexlab");
    // The processor count comes from the machine running the test, so it has a lower bound and no
    // exact value.
    EXPECT_TRUE(context.at("num_cpus").is_number_integer());
    EXPECT_GE(context.at("num_cpus").get<int>(), 1);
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
    std::map<std::string, std::vector<json>> iterations, aggregates;
    // Both maps are keyed by run_name, which aggregates share with their samples; the name of an
    // aggregate also has a suffix such as _mean and would not match.
    for (const json &entry : document.at("benchmarks")) {
        EXPECT_EQ(entry.at("time_unit"), "ns");
        EXPECT_EQ(entry.at("threads"), 1);
        EXPECT_EQ(entry.at("repetitions"), 3);
        (entry.at("run_type") == "iteration" ? iterations : aggregates)[entry.at("run_name")].push_back(
            entry);
    }
    const std::string first = lab_routines[0].name, second = lab_routines[1].name;
    // A slash separates routine from text in a run name, so a slash or space inside the text is
    // written as a \x escape.
    const std::string odd_text = "/a|b\\x20c\\x2Fd"; // one token: no space, no second slash
    // The wrong cell has no samples and no entries.
    EXPECT_EQ(iterations.size(), 5u);
    // Three routines on two texts make six cells, and without the wrong one five are left.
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
        // Routines are the families and texts the instances within them: this is the first routine
        // on the second text, both counted from 0.
        EXPECT_EQ(sample.at("family_index"), 0);
        EXPECT_EQ(sample.at("per_family_instance_index"), 1);
        EXPECT_EQ(sample.at("iterations"), 10);
        // The last sample has 204 ticks for 10 calls, 20.4 a call. At 2 ticks a nanosecond that is
        // 10.2 ns; less 1 tick for the null routine and at half a tick a cycle it is 38.8 cycles.
        const double ticks_per_call = 20.0 + 0.2 * static_cast<double>(index);
        EXPECT_DOUBLE_EQ(sample.at("real_time").get<double>(), ticks_per_call / 2);
        EXPECT_DOUBLE_EQ(sample.at("cpu_time").get<double>(), ticks_per_call / 2);
        EXPECT_DOUBLE_EQ(sample.at("cycles").get<double>(), (ticks_per_call - 1) * 2);
    }

    for (const auto &[name, entries] : iterations) {
        SCOPED_TRACE(name);
        std::vector<double> times;
        for (const json &entry : entries)
            times.push_back(entry.at("real_time"));
        // Three samples per run name are a precondition here, in line with the repetitions checked
        // above.
        const double mean = (times[0] + times[1] + times[2]) / 3;
        double squares = 0;
        for (double time : times)
            squares += (time - mean) * (time - mean);
        // Dividing by 2, one less than the number of samples, gives the sample standard deviation.
        // Times of 10.0, 10.1 and 10.2 ns have squares adding up to 0.02, so it is 0.1 ns.
        const double stddev = std::sqrt(squares / 2);
        // The variation stays a fraction, about 0.0099 for those times, although its unit is
        // called percentage.
        const std::map<std::string, std::pair<double, const char *>> expected = {
            {"mean", {mean, "time"}},
            {"median", {median_of(times), "time"}},
            {"stddev", {stddev, "time"}},
            {"cv", {stddev / mean, "percentage"}},
        };
        // A run name without aggregates gets an empty list from the lookup and fails here.
        ASSERT_EQ(aggregates[name].size(), expected.size());
        for (const json &aggregate : aggregates[name]) {
            const std::string kind = aggregate.at("aggregate_name");
            ASSERT_EQ(expected.count(kind), 1u) << kind;
            EXPECT_EQ(aggregate.at("name"), name + "_" + kind);
            EXPECT_EQ(aggregate.at("aggregate_unit"), expected.at(kind).second);
            // The tolerance allows for rounding, since the writer may add and divide in another
            // order.
            EXPECT_NEAR(aggregate.at("real_time").get<double>(), expected.at(kind).first, 1e-9) << kind;
            EXPECT_NEAR(aggregate.at("cpu_time").get<double>(), expected.at(kind).first, 1e-9) << kind;
        }
    }
}

} // namespace
