/*
 * Holds five hex-to-integer routines to a reference model that turns at most eight leading hex
 * digits into a 32-bit value and stops at the first other byte. The model gives both the expected
 * value and the index of the last byte a routine may read. Fixed and random texts are cut to that
 * readable part and placed at the end of guarded memory, so a wrong value fails a comparison and a
 * read too far faults. The remaining tests pin the digit table, the routines' sizes and alignment,
 * and their rows in the roster, which are matched by position.
 */
#include "contestants/contestants.h"
#include "harness/roster.h"
#include "verification/families.h"
#include "verification/guard_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

namespace {

struct TableContestant {
    const char *name;
    Contestant routine;
    const UnrolledLayout &layout;
};

// The order matters: the size test pairs row i with its own expected row i, and the roster test
// pairs it with roster[3 + i].
const TableContestant table_contestants[] = {
    {"mrvhtodw0", mrvhtodw0, mrvhtodw0_layout}, {"mrvhtodw1", mrvhtodw1, mrvhtodw1_layout},
    {"mrvhtodw2", mrvhtodw2, mrvhtodw2_layout}, {"mrvhtodw3", mrvhtodw3, mrvhtodw3_layout},
    {"mrvhtodw4", mrvhtodw4, mrvhtodw4_layout},
};

Reading table_reading(const std::string &text) {
    return table_model(reinterpret_cast<const unsigned char *>(text.c_str()));
}

// The leading run of at most eight hex digits.
std::uint32_t reference_value(const std::string &text) { return table_reading(text).value; }

// The bytes of text (its terminator included) that a contestant may read:
// up to the first non-digit, at most eight.
std::string readable_part(const std::string &text) {
    // The model's end is an index, so one is added to get a length. The explicit zero byte lets
    // substr keep the terminator when that is the stop: "1" has end 1 and gives two bytes, while
    // "123456789" has end 7 and gives eight.
    return (text + '\0').substr(0, table_reading(text).end + 1);
}

std::string printable(const std::string &text) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up fail the range test and print as two hex digits instead
    // of a sign-extended number.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return "\"" + out + "\"";
}

TEST(HexDigitTable, DigitValuesElse0xFF) {
    int stop_entries = 0;
    // An int counter, because an unsigned char would wrap to 0 after 255 and the loop would never
    // end.
    for (int code = 0; code < 256; ++code) {
        const int digit = hex_digit_value(static_cast<unsigned char>(code));
        EXPECT_EQ(hex_digit_table[code], digit >= 0 ? digit : 0xFF) << "code " << code;
        stop_entries += hex_digit_table[code] == 0xFF;
    }
    // 256 codes less the 22 digits: ten decimal, six lower-case and six upper-case.
    EXPECT_EQ(stop_entries, 234);
}

TEST(HexDigitTable, OpensAPage) { EXPECT_EQ(reinterpret_cast<std::uintptr_t>(hex_digit_table) % 4096, 0u); }

struct TableCase {
    std::string text;
    std::uint32_t value;
};

// The single characters / : @ G ` g are the direct neighbours of the three digit ranges, where an
// off-by-one range would show. Two literals are split so that an escape does not swallow the
// digits after it, and the text with an inner zero byte passes its length because construction
// from a plain literal would stop there.
const TableCase table_cases[] = {
    {"", 0},
    {"0", 0},
    {"F", 15},
    {"f", 15},
    {"9", 9},
    {"ABCDEF01", 0xABCDEF01},
    {"abcdef01", 0xABCDEF01},
    {"AbCdEf01", 0xABCDEF01},
    {"80000000", 0x80000000},
    {"FFFFFFFF", 0xFFFFFFFF},
    {"00000001", 1},
    {"123456789", 0x12345678}, // the ninth digit is never read
    {"ffffffff0", 0xFFFFFFFF},
    {" ", 0},
    {"g", 0},
    {"G", 0},
    {":", 0},
    {"@", 0},
    {"`", 0},
    {"/", 0},
    {"z", 0},
    {"\x80", 0},
    {"\xB0", 0}, // '0' with bit 7 set
    {"\xFF", 0},
    {"1/", 1},
    {"9:", 9},
    {"1G2", 1},
    {"a`", 10},
    {"F@", 15},
    {"fg", 15},
    {"12 34", 0x12},
    {"1\x80"
     "1",
     1},
    {std::string("12\0"
                 "34",
                 5),
     0x12},
    {"1234567g", 0x1234567},
};

TEST(TableContestants, EdgeCases) {
    for (const auto &c : table_cases) {
        SCOPED_TRACE("text " + printable(c.text));
        ASSERT_EQ(reference_value(c.text), c.value) << "the case itself is wrong";
        // Digits after the text: a read past its stop would show in the value.
        const std::string bytes = c.text + '\0' + "12345678";
        for (const auto &contestant : table_contestants)
            EXPECT_EQ(contestant.routine(bytes.c_str()), c.value) << contestant.name;
    }
}

// Each text placed so that its last readable byte is the last byte a
// contestant may read: the stop character, or the eighth digit.
TEST(TableContestants, ReadNothingPastTheStopOrTheEighthDigit) {
    const std::string texts[] = {
        "ABCDEF01", "abcdef01", "123456789", "", "1", "1234567", "1234567g", "12 34", "1\x80", "G",
    };
    GuardedText guarded;
    for (const auto &text : texts) {
        SCOPED_TRACE("text " + printable(text));
        const char *placed = guarded.place(readable_part(text));
        for (const auto &contestant : table_contestants)
            EXPECT_EQ(contestant.routine(placed), reference_value(text)) << contestant.name;
    }
}

#if GTEST_HAS_DEATH_TEST
// Otherwise the read-bounds checks above would prove nothing.
TEST(GuardedTextDeathTest, TheByteAfterTheTextFaults) {
    GuardedText guarded;
    const char *placed = guarded.place("x");
    // The read runs in a child process, so the fault does not end the test program, and volatile
    // keeps the compiler from dropping a read whose result is unused.
    EXPECT_DEATH(
        {
            volatile char after = placed[1];
            (void)after;
        },
        "");
}
#endif

TEST(TableContestants, AgreeWithTheReferenceOnRandomTexts) {
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(20261219);
    const char alphabet[] = "0123456789abcdefABCDEF/:@G`g \x80\x9F\xB0\xC1\xE6\xFF";
    GuardedText guarded;
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 12, so some texts go beyond the eight digits that count.
        std::string text(random() % 13, ' ');
        for (char &c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        const std::uint32_t expected = reference_value(text);
        const char *placed = guarded.place(readable_part(text));
        for (const auto &contestant : table_contestants)
            ASSERT_EQ(contestant.routine(placed), expected)
                << contestant.name << ", text " << printable(text);
    }
}

TEST(TableContestants, CodeSizesAndAlignment) {
    const struct {
        std::uint32_t code_size;
        // One row for each contestant, in table order: the loop takes its bound from
        // table_contestants alone.
        std::uint32_t first_branch_size;
    } expected[] = {{151, 2}, {143, 2}, {143, 2}, {175, 6}, {175, 6}};
    for (std::size_t i = 0; i < std::size(table_contestants); ++i) {
        const auto &c = table_contestants[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.layout.code_size, expected[i].code_size);
        EXPECT_EQ(c.layout.first_branch_size, expected[i].first_branch_size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c.routine) % 16, 0u) << "entry off a 16-byte boundary";
    }
}

TEST(Roster, TableRowsFollowTheArithmeticOnes) {
    // Must hold before the loop, which indexes the roster from 3 on; a shorter roster stops the
    // test here.
    ASSERT_EQ(roster_size, 3u + std::size(table_contestants));
    for (std::size_t i = 0; i < std::size(table_contestants); ++i) {
        SCOPED_TRACE(table_contestants[i].name);
        EXPECT_EQ(roster[3 + i].routine, table_contestants[i].routine);
        EXPECT_EQ(roster[3 + i].code_size, table_contestants[i].layout.code_size);
    }
    // Only the last cycle label leaves a blank line after a series.
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        const std::string label = roster[row].cycle_label;
        EXPECT_EQ(label.ends_with("\r\n\r\n"), row == roster_size - 1) << printable(label);
    }
}

} // namespace
