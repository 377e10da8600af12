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

} // namespace
