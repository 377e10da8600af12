/*
 * Finds a contestant by a linear search for its exact name.
 */
#include "contestants/roster.h"

const RosterEntry *roster_entry(std::string_view name) {
    for (std::uint32_t row = 0; row < roster_size; ++row)
        if (name == roster[row].name) return &roster[row];
    return nullptr;
}
