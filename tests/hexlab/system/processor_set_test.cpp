/*
 * Checks the text made of a list of processor numbers.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/system/processor_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ProcessorSet, ListedAsRuns) {
    // Two neighbours already form a range: 1, 2, 5 starts as "1-2, 5". An empty list gives "none".
    const struct {
        std::vector<std::uint32_t> processors;
        const char *text;
    } cases[] = {
        {{}, "none"},
        {{0}, "0"},
        {{0, 1, 2, 3}, "0-3"},
        {{0, 2, 4}, "0, 2, 4"},
        {{1, 2, 5, 8, 9, 10, 15}, "1-2, 5, 8-10, 15"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(processor_list_text(c.processors), c.text);
}

} // namespace
