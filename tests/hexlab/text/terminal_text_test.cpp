#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Texts, LongTextsShortenedWithTheirLength) {
    const struct {
        std::string bytes;
        const char *shown;
    } cases[] = {
        {"ABCDEF01", "\"ABCDEF01\""},
        {std::string(18, 'a'), "\"aaaaaaaaaaaaaaaaaa\""}, // exactly the width: whole
        {std::string(19, 'a'), "\"aaaa\"... (19 bytes)"},
        {std::string(5000, '7'), "\"77\"... (5000 bytes)"},
        {"abc\x01\x02\x03xxxxxxxxxxxxxxxx", "\"abc\"... (22 bytes)"}, // no escape cut in two
        {"\x01xxxxxxxxxxxxxxxxxxxx", "\"\\x01\"... (21 bytes)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_quotes_shortened(c.bytes, 20), c.shown) << c.bytes;
}

} // namespace
