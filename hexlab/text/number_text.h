// Numbers as text.
#pragma once

#include <string>

// printf-style formatting of one number.
std::string formatted(const char *format, double value);
