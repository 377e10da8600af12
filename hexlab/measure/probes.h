// A second probe of the core's speed, beside the calibration chain.
#pragma once

#include "contestants/contestants.h"

#include <cstdint>

extern "C" {
// Independent additions per pass of the wide-add probe.
extern const std::uint32_t wide_adds_per_pass;
// Ticks of passes x wide_adds_per_pass additions on five registers that do
// not wait for each other.
std::uint64_t HEXBENCH_STDCALL wide_adds_ticks_rdtscp(std::uint32_t passes);
std::uint64_t HEXBENCH_STDCALL wide_adds_ticks_cpuid(std::uint32_t passes);
}
