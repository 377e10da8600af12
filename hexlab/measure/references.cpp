/*
 * Turns the name of a timed row into the model its routine must agree with, and runs that model on
 * a text. The lookup strips the latency suffix, then tries the two baselines by name, the limit
 * routines and last the roster; a name that none of them knows gets no reference.
 */
#include "hexlab/measure/references.h"

#include "contestants/roster.h"
#include "hexlab/measure/limits/limits.h"
#include "hexlab/measure/timing_mode.h"

Reading from_chars_model(const unsigned char *text) {
    Reading reading{};
    std::uint64_t value = 0;
    bool fits = true; // leading zeros do not count against the 32 bits
    for (int digit; (digit = hex_digit_value(text[reading.characters])) >= 0; ++reading.characters) {
        value = value * 16 + static_cast<std::uint64_t>(digit);
        fits = fits && value <= 0xFFFFFFFFu;
        // Zeroing keeps value small however long the run is, so it cannot wrap, while fits stays
        // false for good. The nine digits 100000000 give value 0 with 9 characters read.
        if (!fits) value = 0;
    }
    reading.value = fits ? static_cast<std::uint32_t>(value) : 0;
    reading.end = reading.characters;
    return reading;
}

std::optional<Reference> reference_for(std::string_view row_name) {
    // A latency row computes what its routine does.
    const std::string_view routine_name = routine_of_row(row_name);
    if (routine_name == "cpp_loop") return Reference{"arithmetic", arithmetic_model};
    if (routine_name == "cpp_from_chars") return Reference{"from_chars", from_chars_model};
    if (const LimitRoutine *limit = limit_routine(routine_name))
        return Reference{limit->family, family_model(limit->family)};
    const RosterEntry *entry = roster_entry(routine_name);
    if (!entry) return std::nullopt;
    const FamilyModel model = family_model(entry->family);
    // reference_value calls the model unchecked, so a roster family without one yields no
    // reference at all.
    if (!model) return std::nullopt;
    return Reference{entry->family, model};
}

std::uint32_t reference_value(const Reference &reference, const char *text) {
    return reference.model(reinterpret_cast<const unsigned char *>(text)).value;
}
