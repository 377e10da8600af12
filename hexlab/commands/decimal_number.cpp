/*
 * Turns typed text into numbers, refusing the whole text at the first character that does not fit.
 */
#include "hexlab/commands/decimal_number.h"

#include <cstdlib>
#include <string>

std::optional<std::uint32_t> parse_decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked at each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<double> parse_decimal_fraction(std::string_view text) {
    bool digits = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // An empty text and a lone "." both get through the loop.
    if (!digits) return std::nullopt;
    // The copy adds the terminating null that strtod needs and a string_view may lack.
    return std::strtod(std::string(text).c_str(), nullptr);
}
