/*
 * Reads the processor's brand text and feature flags with CPUID, counts the SSE flags and, if the
 * mode asks for it, writes the report's first line. Reading is kept apart from reporting, so
 * report_processor also works on bytes, flags and a writer supplied by its caller.
 */
#include "hexbench/processor_line.h"

#include "console/console.h"
#include "hexbench/report_texts.h"

namespace {

constexpr std::uint32_t brand_leaves[] = {0x80000002, 0x80000003, 0x80000004};
constexpr std::uint32_t feature_leaf = 1;

char sse_count_buffer[number_buffer_size];

std::uint32_t bit(std::uint32_t word, int position) { return (word >> position) & 1; }

} // namespace

std::uint32_t sse_feature_count(std::uint32_t edx, std::uint32_t ecx) {
    return bit(edx, 25) + bit(edx, 26) + bit(ecx, 0) + bit(ecx, 9);
}

std::uint32_t report_processor(char *scratch, std::uint32_t edx, std::uint32_t ecx, std::uint32_t mode,
                               TextWriter write) {
    const std::uint32_t count = sse_feature_count(edx, ecx);
    if (mode != processor_line_written) return count;
    // The processor should end the text within the 48 bytes; if it does not,
    // this zero keeps the skip and the write inside them.
    scratch[brand_size] = '\0';
    // Leading spaces are skipped; the bound stops the skip at the zero byte when the brand is all
    // spaces.
    int first = 0;
    while (first < brand_size && scratch[first] == ' ')
        ++first;
    write(scratch + first);
    if (count != 0) {
        write(sse_count_opening);
        format_decimal(static_cast<std::int32_t>(count), sse_count_buffer);
        write(sse_count_buffer);
        write(sse_count_closing);
    }
    return count;
}

std::uint32_t identify_processor(std::uint32_t mode) {
    // Aligned because the brand bytes are stored as 32-bit words, and zeroed so that text_length
    // finds zero bytes after the brand.
    alignas(4) char scratch[processor_scratch_size] = {};
    char *brand_part = scratch;
    for (std::uint32_t leaf : brand_leaves) {
        read_cpuid(leaf, reinterpret_cast<std::uint32_t *>(brand_part));
        // Each leaf fills four words, 16 bytes.
        brand_part += 16;
    }
    std::uint32_t features[4];
    read_cpuid(feature_leaf, features);
    return report_processor(scratch, features[3], features[2], mode, write_text);
}
