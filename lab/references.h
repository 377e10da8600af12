// The function each contestant must compute, by family, written from the
// rules rather than for speed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class Family {
    varno,      // ends at 0x00 or a space; c = b AND 0xDF, c - 55 from 40h up, else c - 16
    tesk,       // ends at 0x00 only; (b AND 0Fh) + 9 * (b SHR 6)
    table,      // the leading run of hex digits, at most eight
    from_chars, // the leading run of hex digits if it fits in 32 bits, else 0
};

const char *family_name(Family family);

// The family of a routine the lab times, by its name; none for a routine
// nobody has told the lab about.
std::optional<Family> family_of(std::string_view routine_name);

// The value the family gives for the zero-terminated text.
std::uint32_t reference_value(Family family, const char *text);
