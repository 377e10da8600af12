// CSV as RFC 4180 quotes it, for every writer of CSV.
#pragma once

#include <string>

// The text as one field: in double quotes, its quotes doubled, control
// characters as \xHH. A text that a spreadsheet would take for a formula
// (starting with =, +, -, @, a tab or a carriage return) gets a ' in front,
// as OWASP's advice on CSV injection has it, so that it stays text.
std::string csv_field(const std::string &text);

// The text of a "#" line, unquoted as those lines are, with every comma
// that would start a cell a spreadsheet runs as a formula, or a quoted cell
// that runs on into the rows below, as \x2C; control characters as \xHH.
std::string csv_comment(const std::string &text);
