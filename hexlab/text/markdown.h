// GitHub-flavoured Markdown tables, shared by the run's and the merge's
// writers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The text with every character that Markdown would read as markup, or that
// would end a table cell, escaped by a backslash; line breaks as spaces and
// other control characters as \xHH.
std::string markdown_escaped(std::string_view text);

// A table: the header row, the alignment row (first column left, the others
// right) and the rows, every cell escaped. Rows are padded to the header's
// width; one line per row, ending in LF.
std::string markdown_table(const std::vector<std::string> &header,
                           const std::vector<std::vector<std::string>> &rows);
