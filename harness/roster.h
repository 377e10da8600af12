// The contestants in report order, with their labels and code sizes.
#pragma once

#include "contestants/contestants.h"

#include <cstdint>

struct RosterEntry {
    Contestant routine;
    const char *cycle_label; // printed right after the cycle count
    const char *size_label;  // printed in front of the code size
    std::uint32_t code_size;
};

extern "C" {
extern const RosterEntry roster[];
extern const std::uint32_t roster_size;
}
