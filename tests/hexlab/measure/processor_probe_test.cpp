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
    double quietest = 0;
    for (std::size_t index = 0; index < allowed.size(); ++index) {
        const ProbedProcessor &probed = probe.processors[index];
        EXPECT_EQ(probed.processor, allowed[index]);
        if (!probed.confined) continue;
        EXPECT_GT(probed.reference_ticks, 0);
        EXPECT_GT(probed.ticks_per_cycle, 0);
        if (probed.processor == probe.chosen) quietest = probed.reference_cycles();
    }
    // The choice is the one with the fewest cycles per reference call.
    for (const ProbedProcessor &probed : probe.processors) {
        if (probed.confined) {
            EXPECT_LE(quietest, probed.reference_cycles() * (1 + 1e-12)); // x87 rounding aside
        }
    }
    EXPECT_GT(probe.seconds, 0);
    EXPECT_LT(probe.seconds, 1.0);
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
