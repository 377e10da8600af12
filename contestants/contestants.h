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

// Where an unrolled contestant's bytes go, from the assembler's labels.
struct UnrolledLayout {
    std::uint32_t code_size;         // entry to the end of the instruction that returns
    std::uint32_t first_branch_size; // the first block's branch to the exit
};

extern "C" {
std::uint32_t HEXBENCH_STDCALL v_htodw(const char *text);
std::uint32_t HEXBENCH_STDCALL Tehex2dw(const char *text);
std::uint32_t HEXBENCH_STDCALL p_htodw(const char *text);

extern const LoopLayout v_htodw_layout;
extern const LoopLayout Tehex2dw_layout;
extern const LoopLayout p_htodw_layout;

std::uint32_t HEXBENCH_STDCALL mrvhtodw0(const char *text);
std::uint32_t HEXBENCH_STDCALL mrvhtodw1(const char *text);
std::uint32_t HEXBENCH_STDCALL mrvhtodw2(const char *text);
std::uint32_t HEXBENCH_STDCALL mrvhtodw3(const char *text);
std::uint32_t HEXBENCH_STDCALL mrvhtodw4(const char *text);

extern const UnrolledLayout mrvhtodw0_layout;
extern const UnrolledLayout mrvhtodw1_layout;
extern const UnrolledLayout mrvhtodw2_layout;
extern const UnrolledLayout mrvhtodw3_layout;
extern const UnrolledLayout mrvhtodw4_layout;

// Digit value of each character code, 0xFF for a non-digit; page aligned.
extern const std::uint8_t hex_digit_table[256];
}
