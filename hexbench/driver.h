// The benchmark driver: the whole run of hexbench.
#pragma once

#include "contestants/roster.h"

#include <cstdint>

// Measures roster entry `entry` as measurement number `measurement` and
// prints its cycle line.
void run_cycle_test(const RosterEntry &entry, std::uint32_t measurement);

// The whole run, from start-up to exit code 0.
[[noreturn]] void run_benchmark();
