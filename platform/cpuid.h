// The CPUID instruction, for the report's processor line and hexlab's facts.
#pragma once

#include "platform/abi.h"

#include <cstdint>

extern "C" {
// CPUID with eax = leaf; registers[0..3] <- EAX, EBX, ECX, EDX.
void HEXBENCH_STDCALL read_cpuid(std::uint32_t leaf, std::uint32_t *registers);
// XGETBV's XCR0, low half; only where CPUID leaf 1 ECX bit 27 (OSXSAVE) is set.
std::uint32_t HEXBENCH_STDCALL read_xcr0();
}
