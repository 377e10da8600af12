// The routines under test: each turns the zero-terminated hex text at its
// argument into a 32-bit value. One-argument stdcall routines in assembly.
#pragma once

#include <cstdint>

#include "platform/abi.h"

using Contestant = std::uint32_t(HEXBENCH_STDCALL *)(const char *text);

// Where a looping contestant's bytes go, from the assembler's labels.
struct LoopLayout {
    std::uint32_t code_size;    // entry to the end of the instruction that returns
    std::uint32_t prelude_size; // entry to the loop head
    std::uint32_t loop_size;
    std::uint32_t exit_size;
};

extern "C" {
std::uint32_t HEXBENCH_STDCALL v_htodw(const char *text);
std::uint32_t HEXBENCH_STDCALL Tehex2dw(const char *text);
std::uint32_t HEXBENCH_STDCALL p_htodw(const char *text);

extern const LoopLayout v_htodw_layout;
extern const LoopLayout Tehex2dw_layout;
extern const LoopLayout p_htodw_layout;
}
