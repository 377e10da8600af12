/*
 * Measures a text and passes it to the platform in one write.
 */
#include "console/console.h"
#include "platform/platform.h"

std::uint32_t write_text(const char *text) {
    return platform::write_standard_output(text, text_length(text));
}
