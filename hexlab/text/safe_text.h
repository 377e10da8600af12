// Strings read from files or the command line, made safe to show: a result
// file is anyone's to write, and its strings must not move a terminal's
// cursor, retitle its window or fake a line of output.
#pragma once

#include <string>
#include <string_view>

// The text with every control character (bytes 0 to 31 and 127) as \xHH,
// the rest as it is.
std::string without_controls(std::string_view text);
