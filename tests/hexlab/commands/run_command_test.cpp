/*
 * Checks that wrong_results_line names the routine and text of a wrong cell on one line, and
 * returns an empty string when no cell is wrong.
 */
#include "hexlab/commands/run_command.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/small_measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run with a WRONG routine is no success: one line names it, for code 4.
TEST(Report, WrongResultsAreNamedOnOneLine) {
    const Measurement measurement = small_measurement();
    const std::vector<LabText> texts = {{"12", 0}};
    const std::string line = wrong_results_line(measurement, texts);
    EXPECT_NE(line.find(std::string("WRONG results: ") + lab_routines[1].name + " on \"12\""),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // Cells go by routine, then text: this one is the second routine on the only text. Setting its
    // value to 2 in a copy makes it right.
    Measurement right = measurement;
    right.cells[1][0].value = 2;
    EXPECT_EQ(wrong_results_line(right, texts), "");
    EXPECT_EQ(wrong_result_exit_code, 4);
}

} // namespace
