// The rerun rule on recorded runs of this kind of machine (made by
// tools/record_launch_evidence.py with --reruns 0): a launch whose routines
// all ran slower because its core was shared is slowed by the host, by the
// wide adds alone; a launch that ran at the run's usual speed is not.
#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/analysis/launch_reruns.h"
#include "tests/hexlab/fixtures/recorded_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <vector>

extern const char recorded_launch_evidence[];

namespace {

// A launch's probes as recorded: the rounds its figures counted.
Measurement recorded_probes(const nlohmann::json &run, const nlohmann::json &launch) {
    Measurement measurement;
    measurement.chain = probe_samples(launch["chain"]);
    measurement.short_chain_adds = run["short_chain_adds"];
    measurement.long_chain_adds = run["long_chain_adds"];
    measurement.wide_adds = probe_samples(launch["wide"]);
    measurement.short_wide_adds = run["short_wide_adds"];
    measurement.long_wide_adds = run["long_wide_adds"];
    return measurement;
}

// Slowed: its routines took 15 % and more over their quickest launch of the
// run (the median over the cells); usual: within 5 %. Each recorded run has
// a usual launch, so its quickest is one.
constexpr double slowed_outcome = 1.15;
constexpr double usual_outcome = 1.05;

TEST(LaunchReruns, RecordedSharedCoresAreSlowedAndUsualLaunchesAreNot) {
    const nlohmann::json recordings = nlohmann::json::parse(recorded_launch_evidence);
    std::size_t slowed_seen = 0, usual_seen = 0;
    for (const nlohmann::json &run : recordings["runs"]) {
        std::vector<double> rates;
        for (const nlohmann::json &launch : run["launches"]) {
            const double rate = wide_adds_per_cycle_of(recorded_probes(run, launch));
            EXPECT_NEAR(rate, launch["wide_adds_per_cycle"].get<double>(), 0.005) << run["note"];
            rates.push_back(rate);
        }
        const std::vector<bool> slowed = slowed_by_host(rates);
        for (std::size_t launch = 0; launch < rates.size(); ++launch) {
            const double outcome = run["launches"][launch]["slowdown"];
            if (outcome >= slowed_outcome) {
                ++slowed_seen;
                EXPECT_TRUE(slowed[launch]) << run["note"] << ", launch " << launch + 1;
            } else if (outcome < usual_outcome) {
                ++usual_seen;
                EXPECT_FALSE(slowed[launch]) << run["note"] << ", launch " << launch + 1;
            }
        }
    }
    EXPECT_GE(slowed_seen, 3u);
    EXPECT_GE(usual_seen, 10u);
}

TEST(LaunchReruns, SlowedBelowTheBestLaunchsShareOrTheFloor) {
    const struct {
        std::vector<double> rates;
        double unshared; // by the probes
        std::vector<bool> slowed;
    } cases[] = {
        {{}, 0, {}},
        {{3.95, 3.80, 3.78}, 0, {false, false, true}}, // 0.96 of 3.95 is 3.792
        // A launch of this Zen 4 at 0.957 of the best, half its routines 6
        // to 30 % slow; quiet launches read 0.973 and more.
        {{3.96, 3.79, 3.86}, 0, {false, true, false}},
        {{3.2}, 0, {true}},                       // alone, below the floor
        {{3.5, 3.47}, 0, {true, true}},           // both shared alike, no probe: the floor tells them
        {{3.8, 3.78}, 0, {false, false}},         // above the floor, no probe: nothing tells them
        {{0, 3.9, 2.5}, 0, {false, false, true}}, // 0: not judged, and no best
        {{0, 0}, 0, {false, false}},
        // A run of this Zen 4 whose two counted launches shared their cores
        // alike (every routine 1.5 times as slow) while the probes found
        // cores at 3.9: the probes and the floor tell them.
        {{3.62, 3.51}, 3.90, {true, true}},
        {{3.75, 3.72}, 3.95, {true, true}},   // above the floor: the probes alone tell them
        {{3.95, 3.80}, 3.90, {false, false}}, // the best launch's above the probes' holds
        {{3.2, 0}, 3.9, {true, false}},       // 0: not judged, whatever the probes found
    };
    for (const auto &c : cases)
        EXPECT_EQ(slowed_by_host(c.rates, c.unshared), c.slowed) << c.rates.size() << " " << c.unshared;
}

// A probe whose processors read these wide adds a cycle.
ProcessorProbe probed_at(std::vector<double> rates, bool confined = true) {
    ProcessorProbe probe;
    for (double rate : rates) {
        ProbedProcessor probed;
        probed.confined = confined;
        probed.ticks_per_cycle = 1;
        probed.wide_ticks_per_add = 1 / rate;
        probe.processors.push_back(probed);
    }
    return probe;
}

TEST(LaunchReruns, AnUnsharedCoreIsTheMedianOfTheProbesBestProcessors) {
    EXPECT_EQ(unshared_wide_adds({}), 0);
    EXPECT_EQ(unshared_wide_adds({{probed_at({3.9}, false)}}), 0); // refused by the system: not probed
    // One probe's best read high; the median of the probes' best stands.
    const std::vector<std::vector<ProcessorProbe>> launches = {
        {probed_at({3.0, 3.95}), probed_at({4.2, 3.9})}, {probed_at({3.96, 2.8})}, {probed_at({3.3})}};
    EXPECT_DOUBLE_EQ(unshared_wide_adds(launches), (3.95 + 3.96) / 2);
}

TEST(LaunchReruns, TooFewRoundsAreNotJudged) {
    Measurement measurement;
    measurement.short_chain_adds = measurement.short_wide_adds = 1000;
    measurement.long_chain_adds = measurement.long_wide_adds = 11000;
    // 10000 chain adds in 8000 ticks, 10000 wide adds in 4000: two wide adds a cycle.
    for (std::size_t round = 0; round + 1 < least_judged_rounds; ++round) {
        measurement.chain.push_back({800, 8800});
        measurement.wide_adds.push_back({400, 4400});
    }
    EXPECT_EQ(wide_adds_per_cycle_of(measurement), 0);
    measurement.chain.push_back({800, 8800});
    measurement.wide_adds.push_back({400, 4400});
    EXPECT_NEAR(wide_adds_per_cycle_of(measurement), 2.0, 1e-12);
    measurement.wide_adds.pop_back(); // a probe short of rounds
    EXPECT_EQ(wide_adds_per_cycle_of(measurement), 0);
}

// A pilot launch on a shared core fitted 26 rounds in its time, where a
// quiet one fits 37 and more: it is judged, and slowed.
TEST(LaunchReruns, ASlowedPilotOfFewRoundsIsJudged) {
    Measurement measurement;
    measurement.short_chain_adds = measurement.short_wide_adds = 1000;
    measurement.long_chain_adds = measurement.long_wide_adds = 11000;
    for (std::size_t round = 0; round < 26; ++round) {
        measurement.chain.push_back({800, 8800});
        measurement.wide_adds.push_back({300, 3300}); // 2.67 wide adds a cycle
    }
    const double rate = wide_adds_per_cycle_of(measurement);
    EXPECT_NEAR(rate, 8.0 / 3, 1e-12);
    EXPECT_EQ(slowed_by_host({3.95, rate}), (std::vector<bool>{false, true}));
}

} // namespace
