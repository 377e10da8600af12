/*
 * Checks the texts the lab measures on, from their definition to their place in memory. The first
 * test covers the default set, the parser for bytes given in hex and the functions that display
 * bytes. The second covers TextStore, whose alignment and zero padding keep the memory around each
 * text alike for the routines that read it.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(Texts, DefaultsHexBytesAndDisplay) {
    const auto texts = default_texts();
    ASSERT_EQ(texts.size(), 9u);
    // The index doubles as the length: texts[3] has 3 bytes and belongs to series length 3.
    for (int length = 1; length <= 8; ++length) {
        EXPECT_EQ(texts[length].series_length, length);
        EXPECT_EQ(texts[length].bytes.size(), static_cast<std::size_t>(length));
    }
    const std::string longest = texts[8].bytes;
    EXPECT_NE(longest.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(longest.find_first_of("ABCDEF"), std::string::npos);

    EXPECT_EQ(parse_hex_bytes("41 42 43"), "ABC");
    EXPECT_EQ(parse_hex_bytes("4142,43"), "ABC");
    // The explicit length is needed because a string built from the bare literal would end at its
    // leading zero.
    EXPECT_EQ(parse_hex_bytes("00ff"), std::string("\0\xFF", 2));
    // Digits must come in unbroken pairs with at least one pair, so an odd count, a split pair and
    // a 0x prefix are refused.
    for (const char *bad : {"", " ", "4", "414", "4 1", "0x41", "g0"})
        EXPECT_FALSE(parse_hex_bytes(bad)) << bad;

    EXPECT_EQ(in_quotes(std::string("a\"\\\t\x80\0", 6)), "\"a\\\"\\\\\\x09\\x80\\x00\"");
    EXPECT_EQ(hex_of(std::string("\x01\xAB", 2)), "01AB");
    // The literal is in two pieces because \034 would be read as one octal escape. The count stops
    // at the zero byte, 2 of the 5 bytes in.
    EXPECT_EQ(visible_length(std::string("12\0"
                                         "34",
                                         5)),
              2u);
}

TEST(Texts, StoreGivesAlignedTextsWithZerosAfterTheTerminator) {
    // The text of 70 bytes runs past one 64-byte block, so the text after it must still start on a
    // boundary.
    const std::vector<LabText> texts = {{"", 0}, {"ABCDEF01", 0}, {std::string(70, 'f'), 0}, {"12 34", 0}};
    const TextStore store(texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const char *text = store.text(i);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % 64, 0u) << i;
        EXPECT_EQ(std::string(text, texts[i].bytes.size()), texts[i].bytes);
        for (std::size_t after = 0; after < 4; ++after)
            EXPECT_EQ(text[texts[i].bytes.size() + after], '\0') << i;
    }
}

} // namespace
