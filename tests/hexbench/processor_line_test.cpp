/*
 * Runs report_processor over a table of brands, feature bits and modes, then checks the real CPUID
 * path against the compiler's own. In the table test record_write is passed in as the output
 * function and appends to the shared writes vector, emptied before each case, so both the returned
 * count and the exact sequence of writes are compared. The second test depends on the host
 * processor, so it reads its expected values at run time.
 */
#include "hexbench/processor_line.h"

#include "console/console.h"

#include <gtest/gtest.h>

#include <cpuid.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feature bits as CPUID leaf 1 returns them; an expected count is the number of these four that
// are set, whatever the other bits hold.
constexpr std::uint32_t sse = 1u << 25, sse2 = 1u << 26; // edx
constexpr std::uint32_t sse3 = 1u << 0, ssse3 = 1u << 9; // ecx

std::vector<std::string> writes;

// Stands in for write_text: one entry per write, measured as write_text does.
std::uint32_t record_write(const char *text) {
    const std::uint32_t length = text_length(text);
    // Copies the text, since the storage it may point into is refilled for the next case. An empty
    // text still adds an entry, which is why an empty brand expects one empty string and not an
    // empty list.
    writes.emplace_back(text, length);
    return length;
}

// The three writes expected after the brand when the count is not zero; with a count of 0 the
// brand is the only write.
std::vector<std::string> sse_part(const char *digit) { return {" (SSE", digit, ")\r\n"}; }

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string> &rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

TEST(ProcessorLine, WritesBrandTextAndFeatureCount) {
    const std::string no_zero_byte = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
    const std::string spaces_only(brand_size, ' ');
    const struct {
        const char *name;
        std::string brand; // shorter than 48 bytes: a zero byte follows
        std::uint32_t edx, ecx, mode;
        std::uint32_t count;
        std::vector<std::string> writes;
    } cases[] = {
        {"all four", "Intel(R) Core(TM) i7 CPU", 0x0789FBFF | sse | sse2, 0x0098E3BD | sse3 | ssse3, 1, 4,
         std::vector<std::string>{"Intel(R) Core(TM) i7 CPU"} + sse_part("4")},
        {"none, every other flag set", "AMD EPYC", ~(sse | sse2), ~(sse3 | ssse3), 1, 0, {"AMD EPYC"}},
        {"SSE2 alone", "Brand", sse2, 0, 1, 1, std::vector<std::string>{"Brand"} + sse_part("1")},
        {"SSE3 and SSSE3 alone", "Brand", 0, sse3 | ssse3, 1, 2,
         std::vector<std::string>{"Brand"} + sse_part("2")},
        {"leading spaces skipped, inner and trailing kept", "   Intel(R)  Xeon(R) CPU  ", sse, 0, 1, 1,
         std::vector<std::string>{"Intel(R)  Xeon(R) CPU  "} + sse_part("1")},
        {"leading tab printed", "\t Brand", sse | sse2, 0, 1, 2,
         std::vector<std::string>{"\t Brand"} + sse_part("2")},
        {"empty", "", sse | sse2, sse3 | ssse3, 1, 4, std::vector<std::string>{""} + sse_part("4")},
        {"empty, no flags", "", 0, 0, 1, 0, {""}},
        {"spaces only", "     ", sse, sse3, 1, 2, std::vector<std::string>{""} + sse_part("2")},
        {"48 bytes, no zero byte", no_zero_byte, sse, 0, 1, 1,
         std::vector<std::string>{no_zero_byte} + sse_part("1")},
        {"48 spaces", spaces_only, sse, 0, 1, 1, std::vector<std::string>{""} + sse_part("1")},
        {"47 spaces and a letter", std::string(brand_size - 1, ' ') + "X", 0, 0, 1, 0, {"X"}},
        {"mode 0", "Brand", sse | sse2, sse3 | ssse3, 0, 4, {}},
        {"mode 2", "Brand", sse2, 0, 2, 1, {}},
        {"mode with 1 in its low byte only", "Brand", sse2, 0, 0x101, 1, {}},
    };
    for (const auto &c : cases) {
        // The scratch area sits in larger storage with no zero byte until near
        // its end, so a write that runs past the brand shows instead of faulting.
        char storage[processor_scratch_size + 16];
        std::memset(storage, '#', sizeof storage);
        storage[sizeof storage - 4] = '\0';
        ASSERT_LE(c.brand.size(), std::size_t(brand_size)) << c.name;
        std::memcpy(storage, c.brand.data(), c.brand.size());
        // A 48-byte brand gets no terminator, so a '#' follows it when the call starts; expecting
        // exactly 48 characters then catches a write that runs on into the filler.
        if (c.brand.size() < std::size_t(brand_size)) storage[c.brand.size()] = '\0';

        writes.clear();
        EXPECT_EQ(report_processor(storage, c.edx, c.ecx, c.mode, record_write), c.count) << c.name;
        EXPECT_EQ(writes, c.writes) << c.name;
    }
}

// read_cpuid stores the registers in the order EAX, EBX, ECX, EDX.
TEST(ProcessorLine, ReadCpuidAgreesWithTheCompilersCpuid) {
    // These three leaves hold the brand string, 16 bytes each, 48 in all.
    for (std::uint32_t leaf : {0x80000002u, 0x80000003u, 0x80000004u}) {
        std::uint32_t expected[4];
        __cpuid(leaf, expected[0], expected[1], expected[2], expected[3]);
        std::uint32_t registers[4] = {};
        read_cpuid(leaf, registers);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(registers[i], expected[i]) << std::hex << "leaf " << leaf << ", register " << i;
    }
    std::uint32_t eax, ebx, ecx, edx;
    __cpuid(1, eax, ebx, ecx, edx);
    // The count must be the same whether it comes from identify_processor or from leaf 1 read
    // here; EDX is passed before ECX.
    EXPECT_EQ(identify_processor(processor_line_counted_only), sse_feature_count(edx, ecx));
}

} // namespace
