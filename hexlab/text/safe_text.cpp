#include "hexlab/text/safe_text.h"

std::string without_controls(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 0x20 && code != 0x7F) {
            shown += c;
            continue;
        }
        shown += "\\x";
        shown += digits[code >> 4];
        shown += digits[code & 15];
    }
    return shown;
}
