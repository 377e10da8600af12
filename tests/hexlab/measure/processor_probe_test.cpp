#include "hexlab/measure/processor_probe.h"
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProcessorProbe, ProbesEachProcessorAndChoosesTheQuietest) {
    std::vector<std::uint32_t> allowed = platform::allowed_processors();
    if (allowed.size() > 3) allowed.resize(3); // a few are enough to see the choice
    ASSERT_FALSE(allowed.empty());
    const ProcessorProbe probe = probe_processors(allowed, false);
    ASSERT_EQ(probe.processors.size(), allowed.size());
    for (std::size_t index = 0; index < allowed.size(); ++index) {
        const ProbedProcessor &probed = probe.processors[index];
        EXPECT_EQ(probed.processor, allowed[index]);
        if (!probed.confined) continue;
        EXPECT_GT(probed.reference_ticks, 0);
        EXPECT_GT(probed.ticks_per_cycle, 0);
        EXPECT_GT(probed.wide_ticks_per_add, 0);
    }
    EXPECT_EQ(probe.chosen, quietest_unshared(probe.processors, allowed.front()));
    EXPECT_GT(probe.seconds, 0);
    EXPECT_LT(probe.seconds, 1.0);
}

// The quietest by the reference routine, of the processors whose core is
// not shared (wide adds a cycle within 94 % of the best one's).
TEST(ProcessorProbe, ChoosesTheQuietestOfTheUnsharedCores) {
    // processor, confined, reference ticks, ticks per cycle, wide ticks per add
    const std::vector<ProbedProcessor> processors = {
        {0, true, 20, 1, 0.25},  // 20 cycles, 4 wide adds a cycle
        {1, true, 15, 1, 0.4},   // quicker, but 2.5 wide adds a cycle: shared
        {2, true, 18, 1, 0.26},  // 3.85 a cycle: not shared, and the quickest of those
        {3, false, 10, 1, 0.25}, // not probed
        {4, true, 12, 0, 0.25}}; // no calibration
    EXPECT_EQ(quietest_unshared(processors, 9), 2u);
    EXPECT_EQ(quietest_unshared({processors[3]}, 9), 9u);
    EXPECT_EQ(quietest_unshared({processors[1]}, 9), 1u); // alone, it is the best there is
}

// Once its time is spent, a launch goes on only while fewer than half its
// rounds were quiet, and for at most half its time again.
TEST(ProcessorProbe, ALaunchGoesOnForQuietRoundsUpToItsLimit) {
    const struct {
        std::uint32_t quiet, rounds;
        double time_share;
        PastBudget past;
    } cases[] = {
        // clang-format off
        {100, 200, 1.0, PastBudget::stop},      // half quiet: enough
        {99, 200, 1.0, PastBudget::go_on},
        {99, 200, 1.49, PastBudget::go_on},
        {99, 200, 1.5, PastBudget::stop_short},
        {0, 200, 1.2, PastBudget::go_on},       // every processor slow
        {150, 200, 3.0, PastBudget::stop},      // found them late, still enough
        {0, 1, 1.0, PastBudget::go_on},         // one round kept, none quiet
        // clang-format on
    };
    for (const auto &c : cases)
        EXPECT_EQ(past_budget(c.quiet, c.rounds, c.time_share), c.past)
            << c.quiet << " of " << c.rounds << " at " << c.time_share;
}

// The quiet level is the fewest ticks any processor gave in any probe, so a
// later probe that found every processor slow does not raise it.
TEST(ProcessorProbe, QuietestReferenceIsOverEveryProbe) {
    ProcessorProbe first, later;
    first.processors = {{0, true, 20.0, 0.75}, {1, true, 16.0, 0.75}, {2, false, 0.0, 0.0}};
    later.processors = {{0, true, 30.0, 0.75}, {1, true, 29.0, 0.75}};
    EXPECT_EQ(quietest_reference({first, later}), 16.0);
    EXPECT_EQ(quietest_reference({later}), 29.0);
    EXPECT_EQ(quietest_reference({}), 0.0);
}

} // namespace
