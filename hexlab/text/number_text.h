// Numbers as text.
#pragma once

#include <string>

// printf-style formatting of one number.
std::string formatted(const char *format, double value);

// A percent, printf-style, shown as its bound beyond +-9999 % (">+9999.00%"):
// a change's interval taken on the logarithm reaches far past anything a
// column can show where a figure rests on two launches.
std::string bounded_percent(const char *format, double percent);
