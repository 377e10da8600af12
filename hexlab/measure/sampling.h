// What the lab times: the roster's contestants, the baselines and the null
// routine, each with samplers of its own, and the clock calibration chain.
#pragma once

#include "contestants/contestants.h"

#include <cstdint>

// Ticks of `calls` calls of one routine with `text` (calls >= 1).
using Sampler = std::uint64_t(HEXBENCH_STDCALL *)(const char *text, std::uint32_t calls);
// Ticks of passes x chain_adds_per_pass dependent one-cycle additions.
using ChainTimer = std::uint64_t(HEXBENCH_STDCALL *)(std::uint32_t passes);

struct LabRoutine {
    const char *name;
    Contestant routine;
    Sampler with_rdtscp; // RDTSCP then CPUID after the loop
    Sampler with_cpuid;  // CPUID then RDTSC after the loop
};

// A sampler to copy elsewhere: its bytes, and where in them its direct
// call of the routine ends, whose rel32 a copy patches.
struct SamplerTemplate {
    const std::uint8_t *start;
    std::uint32_t call_end;       // offset of the end of the call instruction
    std::uint32_t size;           // up to the end of its ret
    std::uint32_t first_call_end; // a latency sampler's untimed first call; 0 for none
};

extern "C" {
// The roster's rows in roster order, then the baselines; then the same in
// the latency loop ("NAME latency"), and the latency null routine's row.
extern const LabRoutine lab_routines[];
extern const std::uint32_t lab_routine_count;
extern const LabRoutine null_lab_routine;

// Only returns, removing its argument: the loop's own cost.
std::uint32_t HEXBENCH_STDCALL null_routine(const char *text);
// Returns its argument: the latency loop's own cost (timing_mode.h).
std::uint32_t HEXBENCH_STDCALL null_latency_routine(const char *text);

extern const SamplerTemplate placed_sampler_with_rdtscp;
extern const SamplerTemplate placed_sampler_with_cpuid;
extern const SamplerTemplate placed_latency_sampler_with_rdtscp;
extern const SamplerTemplate placed_latency_sampler_with_cpuid;

extern const std::uint32_t chain_adds_per_pass;
std::uint64_t HEXBENCH_STDCALL chain_ticks_rdtscp(std::uint32_t passes);
std::uint64_t HEXBENCH_STDCALL chain_ticks_cpuid(std::uint32_t passes);

// Compiler-built baselines: a plain loop with v_htodw's rules, and
// std::from_chars with base 16 (0 when it reports an error).
std::uint32_t HEXBENCH_STDCALL cpp_loop(const char *text);
std::uint32_t HEXBENCH_STDCALL cpp_from_chars(const char *text);
}
