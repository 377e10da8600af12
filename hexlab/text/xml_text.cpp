/*
 * Escapes text for XML in one pass after control characters are spelled out. Apostrophes pass
 * unchanged, so an attribute holding the result must use double quotes.
 */
#include "hexlab/text/xml_text.h"
#include "hexlab/text/safe_text.h"

std::string xml_escaped(const std::string &text) {
    std::string out;
    for (char c : without_controls(text)) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}
