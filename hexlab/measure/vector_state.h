// Each sample starts from the vector registers' initial state: what one
// routine left in the AVX and AVX-512 registers slowed the SSE routines
// timed after it (docs/measurements.md, "The vector registers' state").
#pragma once

#include "hexlab/system/processor_facts.h"
#include "platform/abi.h"

#include <cstdint>

// The XSAVE components a routine may leave in use: AVX's upper halves (2),
// AVX-512's mask registers, upper halves and high registers (5, 6, 7).
constexpr std::uint32_t avx_state = 1u << 2;
constexpr std::uint32_t wide_vector_states = avx_state | 0xE0;

// Those the system saves, which clear_vector_states may restore; 0 where
// the system does not enable XSAVE.
inline std::uint32_t vector_states_to_clear(const ProcessorFacts &processor) {
    return processor.saved_states & wide_vector_states;
}

extern "C" {
// XRSTOR of the initial state of the components in states, a subset of
// XCR0: only where the system enables XSAVE.
void HEXBENCH_STDCALL clear_vector_states(std::uint32_t states);
}
