#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

// A reader splits fields at commas and records at line ends only outside
// quotes, and reads a doubled quote inside them as one.
// A writer's text that its stream could not take whole (a string of a 32-bit
// process stops at 1 GiB) is never written as if it were the whole file.
TEST(ResultFiles, AWriterCutShortIsAFailureNotAFile) {
    std::ostringstream whole;
    whole << "a,b\n";
    EXPECT_EQ(whole_text(whole), "a,b\n");
    std::ostringstream cut;
    cut << "a,b\n";
    cut.setstate(std::ios::badbit); // as the stream sets it when its string can grow no more
    EXPECT_THROW(whole_text(cut), std::length_error);
}

TEST(ReportFormat, StatesSayEachLevelAndItsShareOfTheLaunches) {
    LaunchFigure figure;
    figure.launches_counted = 16;
    figure.states = {{4.4, 2}};
    EXPECT_EQ(states_text(figure), "");
    figure.states = {{4.4, 2}, {7.0, 14}};
    EXPECT_EQ(states_text(figure), "two states: 4.40 in 2 of 16 launches, 7.00 in 14");
    figure.states = {{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 11}};
    EXPECT_EQ(states_text(figure),
              "6 states: 5.00 in 1 of 16 launches, 6.00 in 1, 7.00 in 1, 8.00 in 1, 9.00 in 1, 10.00 in 11");
}

} // namespace
