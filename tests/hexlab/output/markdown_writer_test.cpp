/*
 * Checks the Markdown table of a run, line by line, on the report with fixed numbers. The lines
 * are split into cells by markdown_cells, so the pipe inside one text's name must not be taken for
 * a column border. Marks such as WRONG, unchecked and unstable have to survive in the cells.
 */
#include "hexlab/measure/sampling.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/fixed_report.h"
#include "tests/hexlab/fixtures/markdown_cells.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(Markdown, RunTableHasAColumnPerTextARowPerRoutineAndKeepsTheMarks) {
    FixedReport fixed;
    const auto lines = lines_of(markdown_text(fixed.report));
    // A facts line and a blank one, then the header and its alignment row, then three routines.
    ASSERT_EQ(lines.size(), 2u + 2 + 3) << markdown_text(fixed.report);
    EXPECT_NE(lines[0].find("Test CPU"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("0.5000 ticks per core cycle"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(markdown_cells(lines[2]), (std::vector<std::string>{"contestant", "\"12\"", "\"a|b c/d\""}));
    EXPECT_EQ(lines[3], "| :--- | ---: | ---: |");
    const std::string first = lab_routines[0].name, second = lab_routines[1].name,
                      third = lab_routines[2].name;
    // The median of 20.2 ticks a call on the second text, less 1 for the null routine and at 0.5
    // ticks a cycle, gives 38.40.
    EXPECT_EQ(markdown_cells(lines[4]), (std::vector<std::string>{first, "20.20", "38.40"}));
    EXPECT_EQ(
        markdown_cells(lines[5]),
        (std::vector<std::string>{second, "WRONG: 0x00000001, expected 0x00000002", "18.00 unchecked"}));
    EXPECT_EQ(markdown_cells(lines[6]), (std::vector<std::string>{third, "30.00 unstable", "58.00"}));
}

} // namespace
