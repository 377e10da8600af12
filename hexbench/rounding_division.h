// The division of a measurement's tick total by its call count
// (rounding_division.asm).
#pragma once

#include "platform/abi.h"

#include <cstdint>

extern "C" {
// *value <- *value / *divisor, rounded to nearest, ties to even (x87).
void HEXBENCH_STDCALL divide_rounded(std::int64_t *value, const std::int32_t *divisor);
}
