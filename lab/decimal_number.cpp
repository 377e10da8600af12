/*
 * Reads a text made only of decimal digits as a 32-bit number, giving nothing for empty text,
 * other characters or overflow.
 */
#include "lab/decimal_number.h"

std::optional<std::uint32_t> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}
