// What the processor says about itself that bears on timing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

using CpuidRegisters = std::array<std::uint32_t, 4>; // EAX, EBX, ECX, EDX
using CpuidQuery = std::function<CpuidRegisters(std::uint32_t leaf)>;

struct ProcessorFacts {
    std::string brand;             // without leading or trailing spaces
    std::string vendor;            // leaf 0: "AuthenticAMD", "GenuineIntel", ...
    std::uint32_t family = 0;      // leaf 1 EAX: the family, extended family added (19h, 1Ah, ...)
    std::uint32_t model = 0;       // and the model, with its extended bits where the family takes them
    bool invariant_tsc = false;    // leaf 80000007h EDX bit 8
    bool hypervisor = false;       // leaf 1 ECX bit 31
    std::string hypervisor_vendor; // leaf 40000000h, when a hypervisor is present
    bool rdtscp = false;           // leaf 80000001h EDX bit 27
    bool ssse3 = false;            // leaf 1 ECX bit 9
    bool bmi1 = false;             // leaf 7 EBX bit 3
    bool bmi2 = false;             // leaf 7 EBX bit 8
    // XCR0's low half, the register states the system saves, where it
    // enables XSAVE (leaf 1 ECX bit 27, OSXSAVE); 0 elsewhere.
    std::uint32_t saved_states = 0;
    // Leaf 7: EBX bits 16, 30, 31 (F, BW, VL), ECX bit 1 (VBMI); and XCR0
    // bits 1, 2, 5, 6, 7 in saved_states: the system saves the vector and
    // mask registers.
    bool avx512_vbmi = false;
};

// XCR0's low half, or nothing where the system does not say (no OSXSAVE).
using Xcr0Query = std::function<std::uint32_t()>;

// Reads the facts through query, asking only for leaves the processor
// reports it has.
ProcessorFacts read_processor_facts(const CpuidQuery &query, const Xcr0Query &xcr0 = {});

// The same from this processor's CPUID.
ProcessorFacts read_processor_facts();
