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
// The routine's own int3, or a trap of the trap flag it set: the timing
// has no handler for either.
extern const char *const breakpoint_fault;
extern const char *const single_step_fault;
// Where a system call is forbidden (contained_check): its number, or -1.
extern volatile std::int32_t system_call;
extern const char *const system_call_fault;

// From a handler: ends the call under way as faulted, at instruction.
[[noreturn]] void leave_call(const char *fault, std::uintptr_t address, std::uintptr_t instruction);

// Installs the handlers once, then runs body(context); false when a handler
// left it on a fault.
bool run_catching_faults(void (*body)(void *context), void *context);

} // namespace traps
