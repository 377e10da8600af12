// The function each routine the lab times must compute: the reference
// family models, by the roster's family for its contestants, and for the baselines.
#pragma once

#include "reference/models.h"

#include <cstdint>
#include <optional>
#include <string_view>

struct Reference {
    const char *family; // "arithmetic", "nibble", "table" or "from_chars"
    FamilyModel model;
};

// The leading run of hex digits if it fits in 32 bits, else 0: what
// std::from_chars with base 16 gives, errors taken as 0.
Reading from_chars_model(const unsigned char *text);

// The reference of a routine the lab times, by its name; none for a routine
// nobody has told the lab about.
std::optional<Reference> reference_for(std::string_view routine_name);

// The value the reference gives for the zero-terminated text.
std::uint32_t reference_value(const Reference &reference, const char *text);
