/*
 * Runs one checked call with faults caught and turns what happened into a CallOutcome. The
 * variables in traps are shared with the fault handlers: cleared here before the call, written
 * while it runs, read back afterwards. A call that returns fills the check, result and esp fields,
 * and one left through a fault fills the fault fields instead.
 */
#include "verification/checked_call.h"

#include "verification/traps.h"

namespace traps {

volatile std::sig_atomic_t call_running = 0;
volatile std::sig_atomic_t tracing = 0;
const char *volatile fault_name = nullptr;
volatile std::uintptr_t fault_address = 0;
volatile std::uintptr_t fault_instruction = 0;
volatile std::uint32_t trap_count = 0;
volatile std::uint32_t call_ticks = 0;
volatile std::uint32_t limit_ticks = 0;
const char *const time_limit_fault = "time limit: still running";
const char *const breakpoint_fault = "breakpoint (int3)";
const char *const single_step_fault = "trap (the trap flag set)";
volatile std::int32_t system_call = -1;
const char *const system_call_fault = "system call";

} // namespace traps

namespace {

struct Attempt {
    CheckedCall &call;
    std::uint32_t failed_checks;
};

void call_under_traps(void *context) {
    Attempt &attempt = *static_cast<Attempt *>(context);
    traps::tracing = attempt.call.trace != 0;
    traps::call_running = 1;
    attempt.failed_checks = checked_call(&attempt.call);
    // A fault leaves through the handler and skips these two lines, so the handlers clear both
    // flags themselves.
    traps::call_running = 0;
    traps::tracing = 0;
}

} // namespace

CallOutcome run_checked_call(CheckedCall &call) {
    traps::trap_count = 0;
    traps::fault_name = nullptr;
    traps::fault_instruction = 0;
    traps::call_ticks = 0;
    traps::system_call = -1;
    CallOutcome outcome{};
    // Zero would read as a system call number, so -1 stands for none.
    outcome.system_call = -1;
    Attempt attempt{call, 0};
    if (traps::run_catching_faults(call_under_traps, &attempt)) {
        outcome.failed_checks = attempt.failed_checks;
        outcome.result = call.result;
        outcome.esp_change = call.esp_change;
    } else {
        abandon_checked_call();
        outcome.fault = traps::fault_name;
        outcome.fault_address = traps::fault_address;
        outcome.fault_instruction = traps::fault_instruction;
        outcome.system_call = traps::system_call;
    }
    // The first trap is the one of the call instruction.
    outcome.instructions = traps::trap_count > 0 ? traps::trap_count - 1 : 0;
    return outcome;
}
