/*
 * Holds three contestants to fixed results, compares two of them on random texts, and checks the
 * layout and roster rows of all three. Each text passes through PaddedText, and repeating it with
 * other bytes after the terminator shows whether those bytes leak into the result.
 */
#include "contestants/contestants.h"
#include "harness/roster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

// A text in storage of its own, with `after` in the three bytes past its
// terminator, which v_htodw reads.
struct PaddedText {
    alignas(16) char bytes[64];
    PaddedText(const std::string &text, char after) {
        // The fill must come first, as it covers the whole buffer; text and terminator then
        // overwrite its front. Up to 60 characters leave three filled bytes behind the terminator.
        std::memset(bytes, after, sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
        bytes[text.size()] = '\0';
    }
};

struct ArithmeticCase {
    std::string text;
    std::uint32_t varno; // v_htodw and p_htodw
    std::uint32_t tesk;  // Tehex2dw
};

// The columns part at 'z' (7Ah): clearing bit 5 leaves 5Ah, and 90 - 55 = 35 = 23h, while low
// nibble plus nine is 10 + 9 = 19 = 13h.
const ArithmeticCase arithmetic_cases[] = {
    {"", 0, 0},
    {"0", 0, 0},
    {"ABCDEF01", 0xABCDEF01, 0xABCDEF01},
    {"abcdef01", 0xABCDEF01, 0xABCDEF01},
    {"AbCdEf01", 0xABCDEF01, 0xABCDEF01},
    {"123456789", 0x23456789, 0x23456789}, // the first digit is shifted out
    {"12 34", 0x12, 0x12034},              // only Tehex2dw reads on past a space
    {" ", 0, 0},
    {" 12", 0, 0x12},
    {std::string("12\0"
                 "34",
                 5),
     0x12, 0x12},
    {"g", 0x10, 0x10},
    {":", 10, 10},
    {"@", 9, 9},
    {"z", 0x23, 0x13},
    {"\x80", 0x49, 0x12},
    {"\xFF", 0xA8, 0x2A},
    {"\xA0", 0x49, 0x12}, // not a space to v_htodw and p_htodw
    {"\x01", 0u - 15u, 1},
};

TEST(ArithmeticContestants, EdgeCases) {
    for (const auto &c : arithmetic_cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        for (char after : {'\0', '\xFF', '7'}) {
            PaddedText text(c.text, after);
            EXPECT_EQ(v_htodw(text.bytes), c.varno);
            EXPECT_EQ(p_htodw(text.bytes), c.varno);
            EXPECT_EQ(Tehex2dw(text.bytes), c.tesk);
        }
    }
}

// v_htodw and p_htodw compute the same function, whatever follows the text.
TEST(ArithmeticContestants, VarnoAndPalloAgreeOnRandomTexts) {
    // The fixed seed draws the same texts in every run, so a failure can be repeated.
    std::mt19937 random(20261218);
    const char alphabet[] = "0123456789abcdefABCDEFgGzZ:;@`/ \x80\xA0\xFF\x01";
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 13, ' ');
        // Minus one keeps the literal's own terminator out of the draw, so no text holds a zero
        // byte that would end it early.
        for (char &c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        PaddedText padded(text, static_cast<char>(random()));
        PaddedText zero_padded(text, '\0');
        ASSERT_EQ(v_htodw(padded.bytes), p_htodw(padded.bytes)) << text;
        // Both routines could take in the trailing bytes alike and still agree above; the
        // zero-padded copy rules that out.
        ASSERT_EQ(v_htodw(padded.bytes), v_htodw(zero_padded.bytes)) << text;
    }
}

struct ExpectedLayout {
    const char *name;
    Contestant routine;
    const LoopLayout &layout;
    LoopLayout expected;
};

TEST(ArithmeticContestants, CodeSizesAndLoopHeads) {
    const ExpectedLayout contestants[] = {
        {"v_htodw", v_htodw, v_htodw_layout, {53, 19, 30, 4}},
        {"Tehex2dw", Tehex2dw, Tehex2dw_layout, {70, 32, 31, 7}},
        {"p_htodw", p_htodw, p_htodw_layout, {46, 15, 27, 4}},
    };
    for (const auto &c : contestants) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layout.code_size, c.expected.code_size);
        EXPECT_EQ(c.layout.prelude_size, c.expected.prelude_size);
        EXPECT_EQ(c.layout.loop_size, c.expected.loop_size);
        EXPECT_EQ(c.layout.exit_size, c.expected.exit_size);
        const auto entry = reinterpret_cast<std::uintptr_t>(c.routine);
        // For v_htodw, a prelude of 19 bytes means an entry 13 bytes past a 16-byte boundary: 13 +
        // 19 = 32.
        EXPECT_EQ((entry + c.layout.prelude_size) % 16, 0u) << "loop head off a 16-byte boundary";
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(Tehex2dw) % 16, 0u);
}

TEST(Roster, ArithmeticRowsComeFirstWithTheirCodeSizes) {
    // An assertion that ends the test, since the lines below index rows 0 to 2.
    ASSERT_GE(roster_size, 3u);
    EXPECT_EQ(roster[0].routine, &v_htodw);
    EXPECT_EQ(roster[1].routine, &Tehex2dw);
    EXPECT_EQ(roster[2].routine, &p_htodw);
    EXPECT_EQ(roster[0].code_size, v_htodw_layout.code_size);
    EXPECT_EQ(roster[1].code_size, Tehex2dw_layout.code_size);
    EXPECT_EQ(roster[2].code_size, p_htodw_layout.code_size);
}

} // namespace
