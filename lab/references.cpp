/*
 * Finds the model that a routine's result is checked against and runs it on a text. Two names are
 * matched directly; the others go through expectation_for(), and its model is looked up among the
 * known families for a name to show.
 */
#include "lab/references.h"

namespace {

struct NamedFamily {
    FamilyModel model;
    const char *family;
};

constexpr NamedFamily family_names[] = {
    {arithmetic_model, "arithmetic"},
    {nibble_model, "nibble"},
    {table_model, "table"},
};

} // namespace

Reading from_chars_model(const unsigned char *text) {
    Reading reading{};
    std::uint64_t value = 0;
    bool fits = true; // leading zeros do not count against the 32 bits
    for (int digit; (digit = hex_digit_value(text[reading.characters])) >= 0; ++reading.characters) {
        value = value * 16 + static_cast<std::uint64_t>(digit);
        fits = fits && value <= 0xFFFFFFFFu;
        // Once a value outgrows 32 bits, `fits` stays false and only the digits are still counted:
        // "123456789" reads as 0 with 9 characters, while "000000001" reads as 1.
        if (!fits) value = 0;
    }
    reading.value = fits ? static_cast<std::uint32_t>(value) : 0;
    reading.end = reading.characters;
    return reading;
}

std::optional<Reference> reference_for(std::string_view routine_name) {
    if (routine_name == "cpp_loop") return Reference{"arithmetic", arithmetic_model};
    if (routine_name == "cpp_from_chars") return Reference{"from_chars", from_chars_model};
    const Expectation *expectation = expectation_for(routine_name);
    if (!expectation) return std::nullopt;
    for (const auto &named : family_names)
        if (named.model == expectation->model) return Reference{named.family, named.model};
    // A model outside the list still checks the routine; only its family name is unknown.
    return Reference{"?", expectation->model};
}

std::uint32_t reference_value(const Reference &reference, const char *text) {
    return reference.model(reinterpret_cast<const unsigned char *>(text)).value;
}
