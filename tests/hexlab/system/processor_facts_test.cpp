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

// The vendor from leaf 0, the family and model from leaf 1's signature: the
// extended family added to a base family of 0Fh only, the extended model
// above the model in base families 06h and 0Fh only.
TEST(ProcessorFacts, VendorFamilyAndModel) {
    const struct {
        const char *vendor;
        std::uint32_t signature, family, model;
    } cases[] = {
        {"AuthenticAMD", 0x00A00F11, 0x19, 0x01}, // an EPYC of Zen 3
        {"AuthenticAMD", 0x00A10F11, 0x19, 0x11}, // Zen 4
        {"AuthenticAMD", 0x00B00F21, 0x1A, 0x02}, // Zen 5
        {"AuthenticAMD", 0x00800F82, 0x17, 0x08}, // Zen+
        {"GenuineIntel", 0x000A0671, 0x06, 0xA7}, // family 6 model 167
        {"GenuineIntel", 0x00000F29, 0x0F, 0x02}, // a Pentium 4
        {"GenuineIntel", 0x00FF0543, 0x05, 0x04}, // extended bits of no meaning in base family 5
    };
    for (const auto &c : cases) {
        FakeProcessor processor;
        processor.leaves[0] = {1, word(c.vendor), word(c.vendor + 8), word(c.vendor + 4)};
        processor.leaves[1] = {c.signature, 0, 0, 0};
        processor.leaves[0x80000000] = {0x80000000, 0, 0, 0};
        const ProcessorFacts facts = read_processor_facts(std::cref(processor));
        EXPECT_EQ(facts.vendor, c.vendor);
        EXPECT_EQ(facts.family, c.family) << std::hex << c.signature;
        EXPECT_EQ(facts.model, c.model) << std::hex << c.signature;
    }
}

// The limit baselines' instruction sets: AVX-512 VBMI only with F, BW and
// VL beside it and the system saving its registers, which XGETBV is asked
// about only where OSXSAVE says it may be.
TEST(ProcessorFacts, InstructionSets) {
    constexpr std::uint32_t ssse3 = 1u << 9, osxsave = 1u << 27;
    constexpr std::uint32_t bmi = 1u << 3 | 1u << 8, avx512 = 1u << 16 | 1u << 30 | 1u << 31, vbmi = 1u << 1;
    struct Case {
        std::uint32_t leaf1_ecx, leaf7_ebx, leaf7_ecx, xcr0;
        bool ssse3, bmi2, vbmi;
    };
    const Case cases[] = {
        {ssse3 | osxsave, bmi | avx512, vbmi, 0xE7, true, true, true},
        {ssse3 | osxsave, bmi | avx512, vbmi, 0x07, true, true, false},       // no zmm state saved
        {ssse3, bmi | avx512, vbmi, 0xE7, true, true, false},                 // no OSXSAVE: XCR0 not asked
        {osxsave, bmi | 1u << 16 | 1u << 30, vbmi, 0xE7, false, true, false}, // no VL
        {0, 0, 0, 0, false, false, false},
    };
    for (const Case &c : cases) {
        FakeProcessor processor;
        processor.leaves[0] = {7, 0, 0, 0};
        processor.leaves[1] = {0, 0, c.leaf1_ecx, 0};
        processor.leaves[7] = {0, c.leaf7_ebx, c.leaf7_ecx, 0};
        processor.leaves[0x80000000] = {0x80000000, 0, 0, 0};
        const bool may_ask = (c.leaf1_ecx & osxsave) != 0;
        const ProcessorFacts facts = read_processor_facts(std::cref(processor), [&] {
            EXPECT_TRUE(may_ask);
            return c.xcr0;
        });
        EXPECT_EQ(facts.ssse3, c.ssse3);
        EXPECT_EQ(facts.bmi1 && facts.bmi2, c.bmi2);
        EXPECT_EQ(facts.avx512_vbmi, c.vbmi) << std::hex << c.leaf7_ebx << " " << c.xcr0;
        EXPECT_EQ(facts.saved_states, may_ask ? c.xcr0 : 0u);
    }
}

} // namespace
