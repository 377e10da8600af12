#include "contestants/roster.h"
#include "hexbench/measurement.h"
#include "hexbench/report_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

auto address(const void *p) { return reinterpret_cast<std::uintptr_t>(p); }

// v_htodw reads three bytes past test_input's terminator: the title that
// follows directly keeps them inside the data area.
TEST(ReportData, TestInputIsFollowedDirectlyByTheTitle) {
    EXPECT_STREQ(test_input, "ABCDEF01");
    EXPECT_EQ(address(title_line_1), address(test_input) + std::strlen(test_input) + 1);
}

// The buffers are laid out in assembly and indexed in C++: both must use the
// same buffer size.
TEST(ReportData, NumberBuffersHoldOneBufferPerNumber) {
    EXPECT_EQ(address(measurement_buffers_end) - address(measurement_buffers),
              measurement_count * number_buffer_size);
    EXPECT_EQ(address(code_size_buffers_end) - address(code_size_buffers), roster_size * number_buffer_size);
}

} // namespace
