// Routines that each break one promise of a contestant (broken_routines.asm).
#pragma once

#include <cstdint>

#include "platform/abi.h"

extern "C" {
// A stdcall callee must hand ebx, esi, edi and ebp back unchanged.
std::uint32_t HEXBENCH_STDCALL clobbers_ebx(const char *text);
std::uint32_t HEXBENCH_STDCALL clobbers_esi(const char *text);
std::uint32_t HEXBENCH_STDCALL clobbers_edi(const char *text);
std::uint32_t HEXBENCH_STDCALL clobbers_ebp(const char *text);
// One 4-byte argument calls for ret 4; ret 0 leaves the caller's stack pointer four bytes too low,
// ret 8 four too high.
std::uint32_t HEXBENCH_STDCALL returns_with_ret_0(const char *text);
std::uint32_t HEXBENCH_STDCALL returns_with_ret_8(const char *text);
// The direction flag must be clear on return, or the caller's string instructions would step
// downwards.
std::uint32_t HEXBENCH_STDCALL leaves_direction_flag_set(const char *text);
std::uint32_t HEXBENCH_STDCALL leaves_x87_value(const char *text);
std::uint32_t HEXBENCH_STDCALL changes_x87_control_word(const char *text);
std::uint32_t HEXBENCH_STDCALL writes_above_argument(const char *text);
std::uint32_t HEXBENCH_STDCALL writes_its_text(const char *text);
std::uint32_t HEXBENCH_STDCALL reads_one_byte_too_far(const char *text);
std::uint32_t HEXBENCH_STDCALL executes_illegal_instruction(const char *text);
std::uint32_t HEXBENCH_STDCALL returns_wrong_value(const char *text);
}
