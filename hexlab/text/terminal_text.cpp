/*
 * Escapes bytes for a terminal one at a time, each without regard to its neighbours;
 * in_quotes_shortened relies on this to cut between bytes and still match the full form.
 */
#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"

std::string escaped(std::string_view bytes) {
    std::string text;
    for (char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == '"' || code == '\\') {
            text += '\\';
            text += byte;
        } else if (code >= 0x20 && code < 0x7F) {
            text += byte;
        } else {
            text += "\\x" + hex_of(std::string_view(&byte, 1));
        }
    }
    return text;
}

std::string in_quotes(std::string_view bytes) { return '"' + escaped(bytes) + '"'; }

std::string in_quotes_shortened(std::string_view bytes, std::size_t longest) {
    const std::string whole = in_quotes(bytes);
    if (whole.size() <= longest) return whole;
    const std::string length = "... (" + std::to_string(bytes.size()) + " bytes)";
    std::string shown = "\"";
    // Whole bytes only, so that no escape is cut in two.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::string byte = escaped(bytes.substr(i, 1));
        // The 1 is the closing quote. For 5000 plain bytes and a longest of 30, the length note
        // takes 16 characters, which leaves room for 12 bytes. A longest too small for even one
        // byte still gives empty quotes and the note.
        if (shown.size() + byte.size() + 1 + length.size() > longest) break;
        shown += byte;
    }
    return shown + '"' + length;
}
