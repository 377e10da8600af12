// The report's first line: the processor's brand text and how many of the
// SSE, SSE2, SSE3 and SSSE3 feature flags it reports.
#pragma once

#include "platform/cpuid.h"

#include <cstdint>

// CPUID leaves 0x80000002 to 0x80000004 give 48 brand bytes.
constexpr int brand_size = 48;
// The brand bytes, then a terminator and the slack that text_length reads.
constexpr int processor_scratch_size = 80;

using TextWriter = std::uint32_t (*)(const char *text);

// The modes of report_processor and identify_processor: the line is written
// only in mode 1; every other mode only counts.
constexpr std::uint32_t processor_line_written = 1;
constexpr std::uint32_t processor_line_counted_only = 0;

// SSE (edx bit 25), SSE2 (edx bit 26), SSE3 (ecx bit 0) and SSSE3 (ecx bit
// 9) of CPUID leaf 1, counted: SSE2 without SSE counts 1.
std::uint32_t sse_feature_count(std::uint32_t edx, std::uint32_t ecx);

// scratch: an 80-byte area whose first 48 bytes hold the brand text; byte 48
// becomes a zero byte. With mode 1, writes through `write` the brand text
// from its first byte that is not a space up to its zero byte, then, when
// the count is not 0, " (SSE", the count and ")\r\n". A brand of 48 bytes
// without a zero byte is written as those 48 bytes, never anything beyond;
// one of only spaces is a write of zero bytes. Other modes write nothing.
// Returns the feature count.
std::uint32_t report_processor(char *scratch, std::uint32_t edx, std::uint32_t ecx, std::uint32_t mode,
                               TextWriter write);

// The same, with brand text and flags from this processor and the line going
// to standard output.
std::uint32_t identify_processor(std::uint32_t mode);
