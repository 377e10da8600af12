#include "hexlab/text/number_text.h"

#include <cmath>
#include <cstdio>

std::string formatted(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string bounded_percent(const char *format, double percent) {
    constexpr double bound = 9999;
    if (!(std::fabs(percent) > bound)) return formatted(format, percent);
    std::string text(1, percent > 0 ? '>' : '<');
    text += formatted(format, percent > 0 ? bound : -bound);
    return text;
}
