// Values and bytes shown as hex text, for reports of wrong results.
#pragma once

#include <cstdint>
#include <string>

// "0xABCDEF01"
std::string hex32(std::uint32_t value);

// "31 32 00"
std::string hex_bytes(const std::string &bytes);

// A text of code points 0 to 255 in UTF-8, as the edge-case table writes
// them, as bytes, one a code point; throws std::runtime_error for a higher one.
std::string bytes_of_code_points(const std::string &utf8);
