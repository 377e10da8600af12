// Values and bytes shown as hex text, for reports of wrong results.
#pragma once

#include <cstdint>
#include <string>

// "0xABCDEF01"
std::string hex32(std::uint32_t value);

// "31 32 00"
std::string hex_bytes(const std::string &bytes);
