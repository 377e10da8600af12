#include "hexlab/text/csv_field.h"
#include "hexlab/text/safe_text.h"

#include <string_view>

namespace {

constexpr std::string_view formula_starts = "=+-@\t\r";

// Whether the cell that the comma at `comma` opens starts as a formula, or
// at once with a quote: a quoted cell, which may run on into the rows below.
bool opens_a_risky_cell(const std::string &line, std::size_t comma) {
    const std::size_t next = line.find_first_not_of(' ', comma + 1);
    if (next == std::string::npos) return false;
    return formula_starts.find(line[next]) != std::string_view::npos ||
           (next == comma + 1 && line[next] == '"');
}

} // namespace

std::string csv_field(const std::string &text) {
    std::string field = "\"";
    if (!text.empty() && formula_starts.find(text.front()) != std::string_view::npos) field += '\'';
    for (char c : without_controls(text))
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

std::string csv_comment(const std::string &text) {
    const std::string shown = without_controls(text);
    std::string line;
    for (std::size_t at = 0; at < shown.size(); ++at)
        line += shown[at] == ',' && opens_a_risky_cell(shown, at) ? std::string("\\x2C")
                                                                  : std::string(1, shown[at]);
    return line;
}
