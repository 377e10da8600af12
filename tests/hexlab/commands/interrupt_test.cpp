#include "hexlab/commands/interrupt.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The interrupt's ending reads paths copied into a table of its own: each
// that fits is held whole, and one that does not is refused, not cut.
TEST(Interrupt, HoldsSixteenPathsOfUpTo4095BytesAndRefusesMore) {
    forget_removals();
    EXPECT_FALSE(remove_on_interrupt(std::string(4096, 'x')));
    EXPECT_TRUE(remove_on_interrupt(std::string(4095, 'x')));
    for (int held = 1; held < 16; ++held)
        EXPECT_TRUE(remove_on_interrupt(std::to_string(held) + ".new")) << held;
    EXPECT_FALSE(remove_on_interrupt("one too many"));
    forget_removals();
    EXPECT_TRUE(remove_on_interrupt("after forgetting"));
    forget_removals();
}

} // namespace
