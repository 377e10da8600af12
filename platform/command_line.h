// The command line's arguments as the system holds them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Each argument in UTF-8, argv[0] first: on Windows from the wide command
// line, as the C runtime's argv has them in the system's code page ("Ä" as
// one byte C4, "漢" as "?"); on POSIX argv as it is. Empty when the wide
// command line does not split into argc arguments.
std::vector<std::string> utf8_arguments(int argc, char **argv);

} // namespace platform
