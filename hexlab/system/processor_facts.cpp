#include "hexlab/system/processor_facts.h"
#include "platform/cpuid.h"

#include <cstring>

namespace {

constexpr std::uint32_t eax = 0, ebx = 1, ecx = 2, edx = 3;

bool bit(std::uint32_t word, int number) { return (word >> number & 1) != 0; }

// The registers' bytes, in the given order.
std::string register_bytes(const CpuidRegisters &registers, std::initializer_list<std::uint32_t> order) {
    std::string text;
    for (std::uint32_t which : order) {
        char bytes[4];
        std::memcpy(bytes, &registers[which], 4);
        text.append(bytes, 4);
    }
    return text;
}

// Up to the first zero byte, without leading or trailing spaces.
std::string text_of(const std::string &bytes) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The instruction sets of the limit baselines.
void read_instruction_sets(const CpuidQuery &query, const Xcr0Query &xcr0, ProcessorFacts &facts) {
    const std::uint32_t last_leaf = query(0)[eax];
    if (last_leaf < 1) return;
    const CpuidRegisters features = query(1);
    facts.ssse3 = bit(features[ecx], 9);
    if (bit(features[ecx], 27) && xcr0) facts.saved_states = xcr0();
    if (last_leaf < 7) return;
    const CpuidRegisters extended = query(7);
    facts.bmi1 = bit(extended[ebx], 3);
    facts.bmi2 = bit(extended[ebx], 8);
    const bool avx512 =
        bit(extended[ebx], 16) && bit(extended[ebx], 30) && bit(extended[ebx], 31) && bit(extended[ecx], 1);
    constexpr std::uint32_t vector_states = 0xE6; // SSE, AVX, opmask, upper zmm, high zmm
    facts.avx512_vbmi = avx512 && (facts.saved_states & vector_states) == vector_states;
}

// The vendor, and the family and model as the vendors' manuals number them:
// the extended family is added to a base family of 0Fh, and the extended
// model stands above the model's bits in base families 06h and 0Fh.
void read_identity(const CpuidQuery &query, ProcessorFacts &facts) {
    const CpuidRegisters vendor = query(0);
    facts.vendor = text_of(register_bytes(vendor, {ebx, edx, ecx}));
    if (vendor[eax] < 1) return;
    const std::uint32_t signature = query(1)[eax];
    const std::uint32_t base_family = signature >> 8 & 0xF, base_model = signature >> 4 & 0xF;
    facts.family = base_family == 0xF ? base_family + (signature >> 20 & 0xFF) : base_family;
    facts.model =
        base_family == 6 || base_family == 0xF ? (signature >> 16 & 0xF) << 4 | base_model : base_model;
}

} // namespace

ProcessorFacts read_processor_facts(const CpuidQuery &query, const Xcr0Query &xcr0) {
    ProcessorFacts facts;
    read_identity(query, facts);
    read_instruction_sets(query, xcr0, facts);
    if (query(0)[eax] >= 1) facts.hypervisor = bit(query(1)[ecx], 31);
    if (facts.hypervisor) {
        const CpuidRegisters vendor = query(0x40000000);
        facts.hypervisor_vendor = text_of(register_bytes(vendor, {ebx, ecx, edx}));
    }
    const std::uint32_t last_extended = query(0x80000000)[eax];
    if (last_extended >= 0x80000001) facts.rdtscp = bit(query(0x80000001)[edx], 27);
    if (last_extended >= 0x80000004) {
        std::string brand;
        for (std::uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf)
            brand += register_bytes(query(leaf), {eax, ebx, ecx, edx});
        facts.brand = text_of(brand);
    }
    if (last_extended >= 0x80000007) facts.invariant_tsc = bit(query(0x80000007)[edx], 8);
    return facts;
}

ProcessorFacts read_processor_facts() {
    return read_processor_facts(
        [](std::uint32_t leaf) {
            CpuidRegisters registers{};
            read_cpuid(leaf, registers.data());
            return registers;
        },
        [] { return read_xcr0(); });
}
