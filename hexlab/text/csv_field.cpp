#include "hexlab/text/csv_field.h"
#include "hexlab/text/safe_text.h"

#include <string_view>

std::string csv_field(const std::string &text) {
    static constexpr std::string_view formula_starts = "=+-@\t\r";
    std::string field = "\"";
    if (!text.empty() && formula_starts.find(text.front()) != std::string_view::npos) field += '\'';
    for (char c : without_controls(text))
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}
