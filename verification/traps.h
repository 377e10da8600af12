// What the checked call (checked_call.cpp) shares with the fault and trap
// handlers of its system (signal_traps.cpp, exception_traps.cpp).
#pragma once

#include <csignal>
#include <cstdint>

namespace traps {

extern volatile std::sig_atomic_t call_running; // a checked call is under way
extern volatile std::sig_atomic_t tracing;      // and is single-stepped
extern const char *volatile fault_name;         // set by a handler that jumps back
extern volatile std::uintptr_t fault_address;
extern volatile std::uint32_t trap_count;

// Installs the handlers once, then runs body(context); false when a handler
// left it on a fault.
bool run_catching_faults(void (*body)(void *context), void *context);

} // namespace traps
