// What every roster contestant must be, held against the expectations
// table: its row there, its family, its code size and layout; and the digit
// table the table-driven contestants look characters up in.
#include "contestants/roster.h"
#include "reference/models.h"
#include "tests/expectations.h"
#include "verification/guard_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

namespace {

auto address(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

TEST(HexDigitTable, DigitValuesElse0xFF) {
    int stop_entries = 0;
    for (int code = 0; code < 256; ++code) {
        const int digit = hex_digit_value(static_cast<unsigned char>(code));
        EXPECT_EQ(hex_digit_table[code], digit >= 0 ? digit : 0xFF) << "code " << code;
        stop_entries += hex_digit_table[code] == 0xFF;
    }
    EXPECT_EQ(stop_entries, 234);
}

TEST(HexDigitTable, OpensAPage) { EXPECT_EQ(address(hex_digit_table) % 4096, 0u); }

// The roster and the expectations table name the same contestants, in the
// same order, and each family is one the reference models know.
TEST(Roster, EveryRowHasItsExpectationAndAKnownFamily) {
    const auto &expected = contestant_expectations();
    ASSERT_EQ(roster_size, expected.size());
    std::set<std::string> names;
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        const RosterEntry &entry = roster[row];
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.name, expected[row].name);
        EXPECT_NE(family_model(entry.family), nullptr) << "unknown family " << entry.family;
        EXPECT_EQ(roster_entry(entry.name), &entry);
        EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
    }
    EXPECT_EQ(roster_entry("no_such_contestant"), nullptr);
}

TEST(Contestants, CodeSizesLayoutsAndAlignment) {
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        const RosterEntry &entry = roster[row];
        SCOPED_TRACE(entry.name);
        const ContestantExpectation *expected = expectation_of(entry.name);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(entry.code_size, expected->code_size);
        const CodeLayout &layout = *entry.layout;
        EXPECT_EQ(layout.code_size, expected->code_size);
        const std::pair<const char *, std::uint32_t> fields[] = {
            {"prelude_size", layout.prelude_size},
            {"loop_size", layout.loop_size},
            {"exit_size", layout.exit_size},
            {"first_branch_size", layout.first_branch_size},
        };
        for (const auto &[field, value] : fields) {
            const auto found = expected->layout.find(field);
            EXPECT_EQ(value, found == expected->layout.end() ? 0u : found->second) << field;
        }
        const auto entry_address = address(reinterpret_cast<const void *>(entry.routine));
        if (expected->aligned_16 == "entry")
            EXPECT_EQ(entry_address % 16, 0u) << "entry off a 16-byte boundary";
        else if (expected->aligned_16 == "loop head")
            EXPECT_EQ((entry_address + layout.prelude_size) % 16, 0u) << "loop head off a 16-byte boundary";
        else
            ADD_FAILURE() << "aligned_16 is neither entry nor loop head: " << expected->aligned_16;
    }
}

#if GTEST_HAS_DEATH_TEST
// Otherwise the verification's read-bounds checks would prove nothing.
TEST(GuardedTextDeathTest, TheByteAfterTheTextFaults) {
    GuardedText guarded;
    const char *placed = guarded.place("x");
    EXPECT_DEATH(
        {
            volatile char after = placed[1];
            (void)after;
        },
        "");
}
#endif

} // namespace
