#include "hexlab/output/writers.h"
#include "hexlab/text/safe_text.h"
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

// Each byte at the edges of the control ranges, DEL among them: a terminal
// takes 0x7F for a control as it does 0x00-0x1F.
TEST(Texts, ControlBytesAndTheirNeighbours) {
    const struct {
        char byte;
        const char *escaped;     // for the terminal: printable ASCII only
        const char *no_controls; // for a result file's strings: controls only
    } cases[] = {
        {'\x00', "\\x00", "\\x00"},
        {'\x1F', "\\x1F", "\\x1F"},
        {' ', " ", " "},
        {'~', "~", "~"},
        {'\x7F', "\\x7F", "\\x7F"},
        {'\x80', "\\x80", "\\x80"}, // alone: a C1 control of an 8-bit terminal
        {'\x9F', "\\x9F", "\\x9F"},
        {'\xA0', "\\xA0", "\xA0"},
        {'\xFF', "\\xFF", "\xFF"},
        {'"', "\\\"", "\""},
        {'\\', "\\\\", "\\"},
    };
    for (const auto &c : cases) {
        const std::string byte(1, c.byte);
        EXPECT_EQ(escaped(byte), c.escaped) << static_cast<int>(static_cast<unsigned char>(c.byte));
        EXPECT_EQ(without_controls(byte), c.no_controls)
            << static_cast<int>(static_cast<unsigned char>(c.byte));
    }
}

// UTF-8 characters pass, except the C1 controls: U+009B starts a command as
// ESC [ does.
TEST(Texts, ControlCharactersOfUtf8) {
    const struct {
        std::string text;
        const char *no_controls;
    } cases[] = {
        {"T\xC2\x9B[2J", "T\\xC2\\x9B[2J"},
        {"\xC2\x80", "\\xC2\\x80"},
        {"\xC2\xA0", "\xC2\xA0"}, // no-break space
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x82\xAC 1", "\xE2\x82\xAC 1"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xE2\x82", "\xE2\\x82"}, // cut short: the continuation byte alone is a C1 byte
    };
    for (const auto &c : cases)
        EXPECT_EQ(without_controls(c.text), c.no_controls) << escaped(c.text);
}

} // namespace
