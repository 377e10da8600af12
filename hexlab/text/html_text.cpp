/*
 * Escapes text for HTML in two stages: without_controls first spells out control characters, then
 * one pass replaces the markup characters and checks sequences from 0x80 up with utf8_sequence.
 * The second check is stricter than the first, which lets through some sequences that are not well
 * formed.
 */
#include "hexlab/text/html_text.h"
#include "hexlab/text/safe_text.h"

#include <cstddef>
#include <string_view>

namespace {

// The length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // A smaller second byte would encode a value below U+0800, an overlong form of a shorter
        // character.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        // F4 90 would start at U+110000, past the last code point, U+10FFFF.
        if (lead == 0xF4) high = 0x8F;
    }
    // Checked before the later bytes are read, so a sequence cut off by the end of the text counts
    // as none.
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t next = 2; next < length; ++next)
        if (byte(at + next) < 0x80 || byte(at + next) > 0xBF) return 0;
    return length;
}

} // namespace

std::string html_escaped(const std::string &text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const std::string shown = without_controls(text);
    std::string out;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const char c = shown[at];
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x80) {
            const std::size_t length = utf8_sequence(shown, at);
            // Only this byte is escaped, and the next one is tried as a new lead: ED A0 80, a
            // surrogate, comes out as \xED\xA0\x80.
            if (length == 0) {
                out += "\\x";
                out += digits[code >> 4];
                out += digits[code & 15];
            } else {
                out.append(shown, at, length);
                at += length - 1;
            }
            continue;
        }
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
