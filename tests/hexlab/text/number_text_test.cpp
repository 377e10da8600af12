#include "hexlab/text/number_text.h"

#include <gtest/gtest.h>

namespace {

// A change's interval on two launches reached 5.6e27 % and widened compare's
// columns to 60 characters: beyond +-9999 % only the bound is shown.
TEST(NumberText, PercentsBeyondTheBoundShowTheBound) {
    const struct {
        const char *format;
        double percent;
        const char *text;
    } cases[] = {
        {"%+.2f%%", 12.345, "+12.35%"},    {"%+.2f%%", -100, "-100.00%"},   {"%+.2f%%", 9999, "+9999.00%"},
        {"%+.2f%%", 5.6e27, ">+9999.00%"}, {"%+.2f%%", -1e6, "<-9999.00%"}, {"%.1f%%", 1.4e15, ">9999.0%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bounded_percent(c.format, c.percent), c.text) << c.percent;
}

// The launch reruns' rule, in words around its share, once lost its end
// past 63 characters in the result file.
TEST(NumberText, ALongFormatIsNotCut) {
    const std::string words(200, 'w');
    EXPECT_EQ(formatted((words + " %.0f%% of the best").c_str(), 94), words + " 94% of the best");
    EXPECT_EQ(formatted("%.2f", 3.14159), "3.14");
}

} // namespace
