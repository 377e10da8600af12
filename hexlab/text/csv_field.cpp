#include "hexlab/text/csv_field.h"
#include "hexlab/text/safe_text.h"

#include <string_view>

namespace {

constexpr std::string_view formula_starts = "=+-@\t\r";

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
    for (std::size_t at = 0; at < shown.size(); ++at) {
        const std::size_t next = shown.find_first_not_of(' ', at + 1);
        const bool opens_a_cell =
            next != std::string::npos && (formula_starts.find(shown[next]) != std::string_view::npos ||
                                          (next == at + 1 && shown[next] == '"'));
        line += shown[at] == ',' && opens_a_cell ? std::string("\\x2C") : std::string(1, shown[at]);
    }
    return line;
}
