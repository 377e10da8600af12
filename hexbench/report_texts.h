// The report's fixed texts and the input of every contestant call
// (report_data.asm).
#pragma once

extern "C" {
// Each has three readable bytes past its terminator.
extern const char test_input[];
extern const char title_line_1[];
extern const char title_line_2[];
extern const char line_end[];
extern const char blank_line_end[];
extern const char single_space[];
extern const char codesizes_heading[];
extern const char size_separator[];
extern const char closing_text[];
extern const char sse_count_opening[];
extern const char sse_count_closing[];
}
