// Strings read from files or the command line, made safe to show: a result
// file is anyone's to write, and its strings must not move a terminal's
// cursor, retitle its window or fake a line of output.
#pragma once

#include <string>
#include <string_view>

// The text with every control character as \xHH: bytes 0 to 31 and 127,
// and the C1 controls (U+0080 to U+009F, or a byte 0x80 to 0x9F outside a
// UTF-8 character); the rest as it is.
std::string without_controls(std::string_view text);
