// Values and bytes shown as hex text, for reports of wrong results and the
// lab's texts, and bytes read back from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "0xABCDEF01"
std::string hex32(std::uint32_t value);

// "31 32 00"
std::string hex_bytes(std::string_view bytes);

// The bytes as pairs of hex digits, e.g. "41420A".
std::string hex_of(std::string_view bytes);

// "41 42 43", "414243" or "41,42,43": pairs of hex digits, separated by
// nothing, spaces or commas. None for anything else, or no bytes.
std::optional<std::string> parse_hex_bytes(std::string_view hex);
