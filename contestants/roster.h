// The contestants in report order, with what the code knows about each:
// built from contestants/roster.inc, the one list of them.
#pragma once

#include "contestants/contestants.h"

#include <cstdint>
#include <string_view>

struct RosterEntry {
    const char *name;
    const char *family; // the reference model it computes (reference/models.h)
    Contestant routine;
    const char *cycle_label; // printed right after the cycle count
    const char *size_label;  // printed in front of the code size
    std::uint32_t code_size;
    const CodeLayout *layout;
};

extern "C" {
extern const RosterEntry roster[];
extern const std::uint32_t roster_size;
}

// The row of the contestant called name, or nullptr.
const RosterEntry *roster_entry(std::string_view name);
