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
extern volatile std::uintptr_t fault_instruction; // the instruction that faulted, or ran on
extern volatile std::uint32_t trap_count;
// The time limit of a call, counted in ticks of the watch (CallTimeLimit):
// the watch counts call_ticks up, each checked call sets it to 0 first.
extern volatile std::uint32_t call_ticks;
extern volatile std::uint32_t limit_ticks; // 0: no limit
constexpr std::uint32_t watch_tick_milliseconds = 10;
extern const char *const time_limit_fault;

// Installs the handlers once, then runs body(context); false when a handler
// left it on a fault.
bool run_catching_faults(void (*body)(void *context), void *context);

} // namespace traps
