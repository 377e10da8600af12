#include "hexlab/analysis/analysis.h"
#include "hexlab/system/processor_facts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace {

// A fake CPUID that fails the test when asked for a leaf the processor does
// not report.
struct FakeProcessor {
    std::map<std::uint32_t, CpuidRegisters> leaves;
    CpuidRegisters operator()(std::uint32_t leaf) const {
        const std::uint32_t last = leaf >= 0x80000000 ? leaves.at(0x80000000)[0] : leaves.at(0)[0];
        EXPECT_TRUE(leaf <= last || leaf == 0x40000000) << std::hex << leaf << " beyond " << last;
        const auto found = leaves.find(leaf);
        return found == leaves.end() ? CpuidRegisters{} : found->second;
    }
};

std::uint32_t word(const char *four) {
    std::uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

TEST(ProcessorFacts, DecodedFromCpuid) {
    FakeProcessor full;
    full.leaves[0] = {0xD, 0, 0, 0};
    full.leaves[1] = {0, 0, 1u << 31, 0};
    full.leaves[0x40000000] = {0x40000001, word("KVMK"), word("VMKV"), word("M\0\0\0")};
    full.leaves[0x80000000] = {0x80000008, 0, 0, 0};
    full.leaves[0x80000001] = {0, 0, 0, 1u << 27};
    full.leaves[0x80000002] = {word("  AM"), word("D EP"), word("YC  "), word("\0xyz")};
    full.leaves[0x80000007] = {0, 0, 0, 1u << 8};
    const ProcessorFacts facts = read_processor_facts(std::cref(full));
    EXPECT_EQ(facts.brand, "AMD EPYC");
    EXPECT_TRUE(facts.hypervisor);
    EXPECT_EQ(facts.hypervisor_vendor, "KVMKVMKVM");
    EXPECT_TRUE(facts.rdtscp);
    EXPECT_TRUE(facts.invariant_tsc);

    FakeProcessor bare; // no extended leaves, no hypervisor
    bare.leaves[0] = {1, 0, 0, 0};
    bare.leaves[1] = {0, 0, 0x7FFFFFFF, 0xFFFFFFFF};
    bare.leaves[0x80000000] = {0x80000000, 0, 0, 0};
    const ProcessorFacts none = read_processor_facts(std::cref(bare));
    EXPECT_EQ(none.brand, "");
    EXPECT_FALSE(none.hypervisor);
    EXPECT_FALSE(none.rdtscp);
    EXPECT_FALSE(none.invariant_tsc);

    FakeProcessor unterminated; // 48 brand bytes without a zero byte
    unterminated.leaves[0] = {0, 0, 0, 0};
    unterminated.leaves[0x80000000] = {0x80000004, 0, 0, 0};
    for (std::uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf)
        unterminated.leaves[leaf] = {word("abcd"), word("abcd"), word("abcd"), word("abcd")};
    EXPECT_EQ(read_processor_facts(std::cref(unterminated)).brand.size(), 48u);
}

} // namespace
