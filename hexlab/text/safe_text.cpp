#include "hexlab/text/safe_text.h"

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

unsigned char byte_at(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// The length of the UTF-8 sequence of two to four bytes at `at`; 0 when none
// starts there.
std::size_t sequence_at(std::string_view text, std::size_t at) {
    const unsigned char lead = byte_at(text, at);
    const std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (std::size_t next = at + 1; next < at + length; ++next)
        if ((byte_at(text, next) & 0xC0) != 0x80) return 0;
    return length;
}

void append_escaped(std::string &shown, unsigned char code) {
    shown += "\\x";
    shown += hex_digits[code >> 4];
    shown += hex_digits[code & 15];
}

} // namespace

std::string without_controls(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const unsigned char code = byte_at(text, at);
        if (code >= 0x20 && code < 0x7F) {
            shown += text[at++];
            continue;
        }
        // The C1 controls, U+0080 to U+009F in UTF-8 and bytes 0x80 to 0x9F
        // alone: a terminal may take U+009B or 0x9B as the start of a command.
        const std::size_t length = code >= 0x80 ? sequence_at(text, at) : 0;
        const bool c1_character = length == 2 && code == 0xC2 && byte_at(text, at + 1) < 0xA0;
        const bool c1_byte = length == 0 && code >= 0x80 && code < 0xA0;
        if (c1_character || c1_byte || code < 0x80) {
            for (const std::size_t end = at + (c1_character ? 2 : 1); at < end; ++at)
                append_escaped(shown, byte_at(text, at));
            continue;
        }
        const std::size_t kept = length > 0 ? length : 1;
        shown.append(text.substr(at, kept));
        at += kept;
    }
    return shown;
}
