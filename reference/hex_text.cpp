/*
 * Writes words and byte strings as uppercase hex and reads pairs back. Both byte writers share
 * append_hex_pair, while the parser takes its digit values from the reference models and so
 * accepts lower case too. What hex_bytes or hex_of wrote parses back to the same bytes, except
 * that empty text gives none.
 */
#include "reference/hex_text.h"
#include "reference/models.h"

#include <cstdio>

namespace {

void append_hex_pair(std::string &text, unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    text += digits[byte >> 4];
    text += digits[byte & 15];
}

} // namespace

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string hex_bytes(std::string_view bytes) {
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        append_hex_pair(text, byte);
    }
    return text;
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    for (unsigned char byte : bytes)
        append_hex_pair(hex, byte);
    return hex;
}

std::optional<std::string> parse_hex_bytes(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i < hex.size();) {
        if (hex[i] == ' ' || hex[i] == ',') {
            ++i;
            continue;
        }
        // The two digits of a pair must stand together: "4 1" fails on the space, "414" on the
        // digit left over.
        if (i + 1 >= hex.size()) return std::nullopt;
        const int high = hex_digit_value(static_cast<unsigned char>(hex[i]));
        const int low = hex_digit_value(static_cast<unsigned char>(hex[i + 1]));
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}
