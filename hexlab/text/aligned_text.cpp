/*
 * Lays out rows of text in columns in two passes: the first finds each column's width, the second
 * pads and joins the entries. Rows may differ in length.
 */
#include "hexlab/text/aligned_text.h"

#include <algorithm>

std::string aligned(const std::vector<std::vector<std::string>> &rows, const std::vector<bool> &left) {
    std::size_t columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    for (const auto &row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            if (row.size() == columns || column + 1 < row.size())
                widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string &entry = row[column];
            // The last entry of a short row can be longer than its column, as it was not counted
            // above; min keeps the unsigned difference at 0 instead of wrapping.
            const std::string pad(widths[column] - std::min(widths[column], entry.size()), ' ');
            if (column > 0) line += "  ";
            if (row.size() < columns && column + 1 == row.size())
                line += entry;
            else if (column < left.size() && left[column])
                line += entry + pad;
            else
                line += pad + entry;
        }
        // Removes the padding of a left-aligned last column, and any spaces the entry itself ended
        // with.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\r\n";
    }
    return text;
}
