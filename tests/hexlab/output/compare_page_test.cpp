/*
 * Checks the HTML page that compares two sets of results by counting pieces of the generated text.
 * The helper row makes a complete row from a name and a verdict, and count finds how often an
 * attribute or cell occurs. Since a row is drawn once in the plot and once in the table, its data
 * attributes are expected twice, while cell text is expected once a row.
 */
#include "hexlab/output/compare_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ComparePageRow row(const std::string &routine, ChangeVerdict verdict,
                   bool moved_without_code_change = false) {
    ComparePageRow made;
    made.routine = routine;
    made.text = "ABCDEF01";
    made.cells = {routine, "\"ABCDEF01\"", "+6.00%", "+4.00% .. +8.00%"};
    // The first three numbers are the change and the low and high ends of its interval, in
    // percent; they match the formatted cells above.
    made.change = {6.0, 4.0, 8.0, 4.0};
    made.verdict = verdict;
    made.moved_without_code_change = moved_without_code_change;
    return made;
}

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Each row is in the plot and the table, with its change and verdict; a
// figure that moved while its code stayed is marked in both.
TEST(ComparePage, EveryRowInThePlotAndTheTableWithItsVerdict) {
    ComparePage page;
    page.columns = {"routine", "text", "change", "interval"};
    page.rows = {row("same_bytes", ChangeVerdict::slower, true), row("new_bytes", ChangeVerdict::faster),
                 row("steady", ChangeVerdict::same), row("busy", ChangeVerdict::cannot_judge)};
    // The last row, busy, loses its change but keeps its formatted cells. That is why all four
    // rows still have a +6.00% cell with the sort value 6 below.
    page.rows.back().change = {};
    const std::string html = compare_html(page);
    EXPECT_EQ(count(html, "data-routine=\"same_bytes\" data-text=\"ABCDEF01\" data-verdict=\"slower\" "
                          "data-change=\"6\" data-low=\"4\" data-high=\"8\" data-moved-without-code-change"),
              2u);
    EXPECT_EQ(count(html, "data-moved-without-code-change"), 2u);
    EXPECT_EQ(count(html, "data-verdict=\"faster\" data-change=\"6\""), 2u);
    EXPECT_EQ(count(html, "no interval"), 1u); // the row without a change
    EXPECT_EQ(count(html, "<td data-sort=\"6\">+6.00%</td>"), 4u);
}

// Names, paths and notes reach the page from outside it, so each must be escaped before it is
// placed in the markup.
TEST(ComparePage, ShowsHostileNamesAsText) {
    ComparePage page;
    page.old_path = "<old>.json";
    page.columns = {"routine", "text"};
    page.rows = {row("<img src=x onerror=alert(1)>", ChangeVerdict::same)};
    page.lines_below = {"only in <old>.json: x on \"</p><script>\""};
    const std::string html = compare_html(page);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<old>"), std::string::npos);
    // An unescaped note would add a third script tag to the count.
    EXPECT_EQ(count(html, "<script>"), 2u); // the page's own two
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

} // namespace
