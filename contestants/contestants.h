// What every contestant is: a one-argument stdcall routine in assembly that
// turns the zero-terminated hex text at its argument into a 32-bit value.
// The roster (contestants/roster.h) lists them.
#pragma once

#include <cstdint>

#include "platform/abi.h"

using Contestant = std::uint32_t(HEXBENCH_STDCALL *)(const char *text);

// Where a contestant's bytes go, from the assembler's labels; the fields of
// the other kind of contestant are 0.
struct CodeLayout {
    std::uint32_t code_size;         // entry to the end of the instruction that returns
    std::uint32_t prelude_size;      // looping: entry to the loop head
    std::uint32_t loop_size;         // looping
    std::uint32_t exit_size;         // looping
    std::uint32_t first_branch_size; // unrolled: the first block's branch to the exit
};

extern "C" {
// Digit value of each character code, 0xFF for a non-digit; page aligned.
extern const std::uint8_t hex_digit_table[256];
}
