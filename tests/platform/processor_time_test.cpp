// The processor time the lab's "other work" comes from: this process's
// own work shows in its time and in the machine's.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(ProcessorTime, OwnWorkShowsInTheProcessAndTheMachine) {
    const std::optional<platform::ProcessorTime> start = platform::processor_time();
    ASSERT_TRUE(start);
    EXPECT_GT(platform::online_processors(), 0u);
    // Spin until the process has run 0.2 s, or 5 s of the clock on a host that starves it.
    const auto began = std::chrono::steady_clock::now();
    std::optional<platform::ProcessorTime> now = start;
    while (now && now->process_seconds - start->process_seconds < 0.2 &&
           std::chrono::steady_clock::now() - began < std::chrono::seconds(5))
        now = platform::processor_time();
    ASSERT_TRUE(now);
    EXPECT_GE(now->process_seconds - start->process_seconds, 0.2);
    // The machine's busy time counts in clock ticks of 10 ms.
    EXPECT_GE(now->machine_busy_seconds - start->machine_busy_seconds, 0.15);
}

} // namespace
