/*
 * Pins markdown_escaped to exact outputs: markup characters gain a backslash, and a newline
 * becomes a space, since a line break would end a table row.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/text/markdown.h"
#include "hexlab/text/terminal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Markdown, EscapesWhatWouldBeMarkupOrEndACell) {
    // Parentheses, # and - inside a line pass unchanged; & is escaped so that "&amp;" shows
    // literally.
    const struct {
        const char *text, *escaped;
    } cases[] = {
        {"plain 1.5 (x) #2 - \"q\"", "plain 1.5 (x) #2 - \"q\""},
        {"a|b", "a\\|b"},
        {"x_y*z`w", "x\\_y\\*z\\`w"},
        {"<b>&amp;", "\\<b\\>\\&amp;"},
        {"~$![]\\", "\\~\\$\\!\\[\\]\\\\"},
        {"two\nlines", "two lines"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(markdown_escaped(c.text), c.escaped) << c.text;
}

} // namespace
