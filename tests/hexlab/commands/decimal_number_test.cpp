/*
 * Checks which texts the two decimal parsers take and which they refuse, the refusal being an
 * empty optional.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/measure/texts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Leading zeros do not mean octal: "010" is ten. 4294967295 is the largest 32-bit value; one more
// must be refused, not wrapped to 0.
TEST(Options, DecimalNumbers) {
    const struct {
        const char *text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0},   {"7", 7},           {"010", 10},         {"0000", 0}, {"4294967295", 4294967295u},
        {"", {}},   {"4294967296", {}}, {"99999999999", {}}, {"-1", {}},  {"+1", {}},
        {" 1", {}}, {"1 ", {}},         {"0x10", {}},        {"1.0", {}}, {"1e3", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';

    // Exact equality works here because 0.25 and 0.5 have exact binary forms.
    const struct {
        const char *text;
        std::optional<double> value;
    } fractions[] = {
        {"5", 5},    {"0.25", 0.25}, {"2.", 2},  {".5", 0.5}, {"010", 10}, {"", {}},
        {".", {}},   {"1.2.3", {}},  {"-1", {}}, {"+1", {}},  {"1e3", {}}, {"0x1", {}},
        {"nan", {}}, {"inf", {}},    {" 1", {}}, {"1,5", {}},
    };
    for (const auto &c : fractions)
        EXPECT_EQ(parse_decimal_fraction(c.text), c.value) << '"' << c.text << '"';
}

} // namespace
