// Talking to the console: text out, decimal numbers, one key in.
#pragma once

#include <cstdint>

#include "platform/abi.h"

extern "C" {
// The bytes before the first zero byte. Reads whole words, so up to three
// bytes past the terminator must be readable.
std::uint32_t HEXBENCH_STDCALL text_length(const char *text);
}

// Writes the text, without its terminator, to standard output in one write
// call, unbuffered. Returns the count the system reports. The same three
// readable bytes past the terminator as for text_length.
std::uint32_t write_text(const char *text);

// Callers hand over buffers of this size: the longest text format_decimal
// writes, "-2147483648" and its terminator, takes 12, which leaves
// text_length its slack. console/number_buffer.inc says the same for assembly.
constexpr int number_buffer_size = 20;

// Writes value in decimal, with a leading '-' when negative, and a zero byte.
void format_decimal(std::int32_t value, char *buffer);

// Discards pending input and waits for one key; returns its code (-1 when the
// input ended instead).
int wait_key();
