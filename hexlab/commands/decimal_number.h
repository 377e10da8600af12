// Numbers as a person types them on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Decimal digits only: no sign, no space, no 0x; leading zeros count for
// nothing, so "010" is ten. None for anything else, an empty text or a value
// above 4294967295.
std::optional<std::uint32_t> parse_decimal(std::string_view text);

// Decimal digits with at most one point among or after them ("5", "0.25",
// "2."): no sign, exponent, hex, space, infinity or NaN. None for anything
// else.
std::optional<double> parse_decimal_fraction(std::string_view text);
