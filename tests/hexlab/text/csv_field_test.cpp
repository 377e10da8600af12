#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/csv_field.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Csv, AFieldIsQuotedWithItsQuotesDoubled) {
    const struct {
        std::string text, field;
    } cases[] = {
        {"", "\"\""},
        {"v_htodw", "\"v_htodw\""},
        {"a,b", "\"a,b\""},
        {"say \"12\"", "\"say \"\"12\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\\x0Alines\""}, // no control character reaches a cell
        // What a spreadsheet would run as a formula stays text.
        {"=1+1", "\"'=1+1\""},
        {"+2", "\"'+2\""},
        {"-3", "\"'-3\""},
        {"@A1", "\"'@A1\""},
        {"\tx", "\"'\\x09x\""},
        {"a=b", "\"a=b\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
}

} // namespace
