// Bytes from the command line or a file, shown so that a terminal cannot
// take them for control sequences.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The bytes as text a terminal shows safely: printable ASCII as it is, quote
// and backslash escaped, every other byte as \xHH.
std::string escaped(std::string_view bytes);

// The same in double quotes.
std::string in_quotes(std::string_view bytes);

// in_quotes for a text of up to `longest` characters so shown; a longer one
// cut to about that many with its length after it, e.g. "0123456789"... (5000 bytes).
std::string in_quotes_shortened(std::string_view bytes, std::size_t longest);
