// Text inside an HTML page: element content and quoted attribute values.
#pragma once

#include <string>

// The text with &, <, >, " and ' as character references, control
// characters and bytes that are not UTF-8 as \xHH: no string from a file or
// the command line can open an element, end an attribute or turn into
// replacement characters on the page.
std::string html_escaped(const std::string &text);
