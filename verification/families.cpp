#include "verification/families.h"

namespace {

// Counted from the instruction lists in contestants/: entry code, one loop
// pass per character, exit.
std::uint32_t v_htodw_instructions(std::uint32_t characters) { return 6 + 9 * characters + 3; }
std::uint32_t tehex2dw_instructions(std::uint32_t characters) { return 7 + 11 * characters + 2; }
// The empty text returns before ebx is pushed.
std::uint32_t p_htodw_instructions(std::uint32_t characters) {
    return characters == 0 ? 5 + 1 : 5 + 1 + 9 * characters + 2;
}
// Ten for the stop at position 0, six more a digit; after the eighth digit
// the last block has no stop test, branch or next load.
std::uint32_t unrolled_instructions(std::uint32_t characters) {
    return characters < 8 ? 10 + 6 * characters : 54;
}

const Expectation expectations[] = {
    {"v_htodw", arithmetic_model, 3, v_htodw_instructions},
    {"Tehex2dw", nibble_model, 0, tehex2dw_instructions},
    {"p_htodw", arithmetic_model, 0, p_htodw_instructions},
    {"mrvhtodw0", table_model, 0, unrolled_instructions},
    {"mrvhtodw1", table_model, 0, unrolled_instructions},
    {"mrvhtodw2", table_model, 0, unrolled_instructions},
    {"mrvhtodw3", table_model, 0, unrolled_instructions},
    {"mrvhtodw4", table_model, 0, unrolled_instructions},
};

} // namespace

int hex_digit_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

Reading arithmetic_model(const unsigned char *text) {
    Reading reading{};
    for (;; ++reading.characters) {
        const unsigned char b = text[reading.characters];
        if (b == 0 || b == ' ') break;
        const std::uint32_t c = b & 0xDF;
        reading.value = reading.value * 16 + (c >= 0x40 ? c - 55 : c - 16);
    }
    reading.end = reading.characters;
    return reading;
}

Reading nibble_model(const unsigned char *text) {
    Reading reading{};
    for (;; ++reading.characters) {
        const unsigned char b = text[reading.characters];
        if (b == 0) break;
        reading.value = reading.value * 16 + (b & 0x0F) + 9 * (b >> 6);
    }
    reading.end = reading.characters;
    return reading;
}

Reading table_model(const unsigned char *text) {
    Reading reading{};
    for (; reading.characters < 8; ++reading.characters) {
        const int digit = hex_digit_value(text[reading.characters]);
        if (digit < 0) {
            reading.end = reading.characters;
            return reading;
        }
        reading.value = reading.value * 16 + static_cast<std::uint32_t>(digit);
    }
    reading.end = 7; // position 8 is never read
    return reading;
}

const Expectation *expectation_for(std::string_view name) {
    for (const auto &expectation : expectations)
        if (name == expectation.name) return &expectation;
    return nullptr;
}
