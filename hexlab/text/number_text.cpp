#include "hexlab/text/number_text.h"

#include <cstdio>

std::string formatted(const char *format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
