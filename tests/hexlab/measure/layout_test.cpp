/*
 * Checks that the offsets drawn for each round cover the page evenly and repeat for the same seed,
 * and that texts and stack frames land where an offset says. The first two tests step generators
 * side by side, two sharing a seed and one with another, and compare them draw by draw. The last
 * test skips the draws and feeds fixed offsets straight to the placing code.
 */
#include "hexlab/measure/layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

TEST(Layout, DrawsCoverThePageAndFollowTheSeed) {
    LayoutDraws draws(7, 2);
    std::set<std::uint32_t> stack, first_text, second_text;
    std::vector<RoundLayout> drawn;
    // Runs for one full pass of the stack offsets. The text offsets are collected only over their
    // own first pass, since a later pass would repeat them. A repeat within a pass leaves its set
    // short of the expected size.
    for (std::uint32_t round = 0; round < layout_page / stack_offset_step; ++round) {
        drawn.push_back(draws.next());
        stack.insert(drawn.back().stack_offset);
        ASSERT_EQ(drawn.back().text_offsets.size(), 2u);
        if (round < layout_page / text_offset_step) {
            first_text.insert(drawn.back().text_offsets[0]);
            second_text.insert(drawn.back().text_offsets[1]);
        }
    }
    // Every offset once in a pass through the page, each on its step.
    EXPECT_EQ(stack.size(), layout_page / stack_offset_step);
    EXPECT_EQ(first_text.size(), layout_page / text_offset_step);
    EXPECT_EQ(second_text.size(), layout_page / text_offset_step);
    for (std::uint32_t offset : stack)
        EXPECT_EQ(offset % stack_offset_step, 0u);
    for (std::uint32_t offset : first_text)
        EXPECT_EQ(offset % text_offset_step, 0u);

    LayoutDraws again(7, 2), other(8, 2);
    // One differing round is enough, as two seeds may agree on some rounds by chance.
    bool differs = false;
    for (const RoundLayout &layout : drawn) {
        const RoundLayout repeat = again.next(), another = other.next();
        EXPECT_EQ(repeat.stack_offset, layout.stack_offset);
        EXPECT_EQ(repeat.text_offsets, layout.text_offsets);
        differs = differs || another.stack_offset != layout.stack_offset;
    }
    EXPECT_TRUE(differs);
}

TEST(Layout, BalancedDrawsHoldEveryValueOnceAPass) {
    BalancedDraws draws(7, 4), again(7, 4), other(8, 4);
    std::vector<std::uint32_t> drawn, others;
    for (std::size_t draw = 0; draw < 40; ++draw) {
        drawn.push_back(draws.next());
        others.push_back(other.next());
        EXPECT_EQ(again.next(), drawn.back());
    }
    for (std::size_t pass = 0; pass < 10; ++pass) {
        // Pass 9, for example, takes draws 36 to 39. Four draws equal the full set only if none
        // repeats.
        const std::set<std::uint32_t> values(drawn.begin() + 4 * pass, drawn.begin() + 4 * pass + 4);
        EXPECT_EQ(values, (std::set<std::uint32_t>{0, 1, 2, 3})) << "pass " << pass;
    }
    EXPECT_NE(drawn, others);
    // The order within a pass is drawn, not always the same.
    EXPECT_NE(std::vector<std::uint32_t>(drawn.begin(), drawn.begin() + 4),
              std::vector<std::uint32_t>(drawn.begin() + 4, drawn.begin() + 8));
    BalancedDraws one(7, 1);
    EXPECT_EQ(one.next(), 0u);
    EXPECT_EQ(one.next(), 0u);
}

TEST(Layout, TextsAndStackGoWhereTheRoundDrew) {
    TextPages pages({{"ABCDEF01", 0}, {std::string(5000, '7'), 0}});
    for (const std::vector<std::uint32_t> &offsets :
         {std::vector<std::uint32_t>{0, 4032}, {4032, 64}, {128, 0}}) {
        pages.place(offsets);
        for (std::size_t text = 0; text < 2; ++text)
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages.text(text)) % layout_page, offsets[text]);
        // Each text whole, and zero after it, wherever it was before.
        EXPECT_STREQ(pages.text(0), "ABCDEF01");
        EXPECT_EQ(std::strlen(pages.text(1)), 5000u);
        // The string comparison stops at the terminator, so this looks at it and the three bytes
        // beyond, where remains of an earlier placement would show.
        EXPECT_EQ(std::memcmp(pages.text(0) + 8, "\0\0\0\0", 4), 0);
    }

    RoundStack stack;
    struct Seen {
        std::uintptr_t address = 0;
    };
    auto where = [&stack](std::uint32_t offset) {
        Seen seen;
        stack.run(
            offset,
            [](void *context) {
                // A local's address stands for the position of the routine's frame; the lambda
                // captures nothing, so the address goes back through the context pointer.
                volatile char here = 0;
                static_cast<Seen *>(context)->address = reinterpret_cast<std::uintptr_t>(&here);
            },
            &seen);
        return seen.address;
    };
    // The routine's frame moves with the offset, by as much.
    const std::uintptr_t low = where(0), high = where(2000);
    // The subtraction is unsigned, so a frame that moved down instead would give a huge value and
    // fail.
    EXPECT_EQ(high - low, 2000u);
    EXPECT_EQ(where(4080) - low, 4080u);
}

} // namespace
