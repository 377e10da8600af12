/*
 * Computes in plain C++ what each contestant family makes of a text, and finds a model by its
 * family's name. The arithmetic and nibble models fold every byte before their stop byte, digit or
 * not; the table model gives up at the first non-digit or after eight digits.
 */
#include "reference/models.h"

namespace {

struct NamedModel {
    const char *family;
    FamilyModel model;
};

constexpr NamedModel family_models[] = {
    {"arithmetic", arithmetic_model},
    {"nibble", nibble_model},
    {"table", table_model},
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
        // With bit 5 cleared, 'a' (61h) becomes 41h like 'A', hence 10, and '0' (30h) becomes 10h,
        // hence 0.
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
        // The shift gives 1 for letters of either case, so 'a' is 1 + 9 = 10; for FFh it gives 3,
        // so 15 + 27 = 42.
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

FamilyModel family_model(std::string_view family) {
    for (const auto &named : family_models)
        if (family == named.family) return named.model;
    return nullptr;
}
