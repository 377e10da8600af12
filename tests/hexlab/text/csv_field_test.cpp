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

// A "#" line stays one line of plain text: no comma in it opens a formula
// or a quoted cell, however a reader splits it; its other commas stay.
TEST(Csv, ACommentLineOpensNoFormulaNorQuotedCell) {
    const struct {
        std::string text, line;
    } cases[] = {
        {"err 1.63%, 618 quiet rounds", "err 1.63%, 618 quiet rounds"},
        {"a,=HYPERLINK(\"x\"),b.asm", "a\\x2C=HYPERLINK(\"x\"),b.asm"},
        {"a, +1, -2,@3", "a\\x2C +1\\x2C -2\\x2C@3"},
        {"a,\"b,c", "a\\x2C\"b,c"},
        {"a, \"b\"", "a, \"b\""}, // a quote after a space is no quoted cell
        {"two\nlines,", "two\\x0Alines,"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(csv_comment(c.text), c.line) << c.text;
}

} // namespace
