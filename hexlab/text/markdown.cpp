#include "hexlab/text/markdown.h"
#include "hexlab/text/safe_text.h"

std::string markdown_escaped(std::string_view text) {
    // Inline markup, raw HTML, entities, math and the cell separator; the
    // rest of ASCII punctuation only means something at the start of a line
    // or after one of these.
    static constexpr std::string_view markup = "\\`*_[]<>!|~$&";
    std::string out;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            out += ' ';
            continue;
        }
        if (markup.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return without_controls(out);
}

namespace {

std::string table_line(const std::vector<std::string> &cells, std::size_t columns) {
    std::string line = "|";
    for (std::size_t column = 0; column < columns; ++column) {
        const std::string cell = column < cells.size() ? markdown_escaped(cells[column]) : "";
        line += " " + cell + " |";
    }
    return line + "\n";
}

} // namespace

std::string markdown_table(const std::vector<std::string> &header,
                           const std::vector<std::vector<std::string>> &rows) {
    const std::size_t columns = header.size();
    std::string text = table_line(header, columns);
    std::string alignment = "|";
    for (std::size_t column = 0; column < columns; ++column)
        alignment += column == 0 ? " :--- |" : " ---: |";
    text += alignment + "\n";
    for (const auto &row : rows)
        text += table_line(row, columns);
    return text;
}
