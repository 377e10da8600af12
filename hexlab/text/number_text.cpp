#include "hexlab/text/number_text.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

std::string formatted(const char *format, double value) {
    // Sized to the text, so that a format with words around its number is never cut.
    const int length = std::snprintf(nullptr, 0, format, value);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, value);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string bounded_percent(const char *format, double percent) {
    constexpr double bound = 9999;
    if (!(std::fabs(percent) > bound)) return formatted(format, percent);
    std::string text(1, percent > 0 ? '>' : '<');
    text += formatted(format, percent > 0 ? bound : -bound);
    return text;
}
