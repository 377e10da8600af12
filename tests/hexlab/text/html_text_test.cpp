#include "hexlab/text/html_text.h"

#include <gtest/gtest.h>

namespace {

// Nothing from a file or the command line opens an element, ends an
// attribute, or reaches the page as a control or a byte that is not UTF-8.
TEST(Html, EscapesMarkupQuotesControlsAndBytesThatAreNotUtf8) {
    const struct {
        const char *text, *escaped;
    } cases[] = {
        {"mrvhtodw1 \"ABCDEF01\"", "mrvhtodw1 &quot;ABCDEF01&quot;"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"a'b&amp;", "a&#39;b&amp;amp;"},
        {"bell\a\r\n\x7f", "bell\\x07\\x0D\\x0A\\x7F"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"\xff\xc3(", "\\xFF\\xC3("},                            // a stray byte, a sequence cut short
        {"\xc0\xaf \xed\xa0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"}, // overlong, a surrogate
        {"\xe2\x82", "\\xE2\\x82"},                              // cut at the end
    };
    for (const auto &c : cases)
        EXPECT_EQ(html_escaped(c.text), c.escaped) << c.text;
}

} // namespace
