// The checked call of a one-argument stdcall routine (checked_call.asm) and
// the system side of it: catching a fault inside the routine and counting
// its instructions by single-stepping.
#pragma once

#include "contestants/contestants.h"

#include <cstdint>

// Laid out as the CheckedCall structure of checked_call.asm.
struct CheckedCall {
    Contestant routine;
    const char *text;
    std::uint32_t registers[4]; // ebx, esi, edi, ebp at the call
    std::uint32_t canaries[4];  // the words right above the argument
    std::uint32_t trace;        // nonzero: single-step the routine
    std::uint32_t result;       // eax as the routine left it
    std::int32_t esp_change;    // esp after the return minus esp at the call
    void *stack;                // the stack to call on (its top); nullptr: the caller's
};

// The bits of checked_call's result, in the order of checked_call.asm.
enum CheckBit : std::uint32_t {
    ebx_changed = 1u << 0,
    esi_changed = 1u << 1,
    edi_changed = 1u << 2,
    ebp_changed = 1u << 3,
    esp_wrong = 1u << 4,
    canary_overwritten = 1u << 5,
    direction_flag_set = 1u << 6,
    x87_stack_not_empty = 1u << 7,
    x87_control_changed = 1u << 8,
    text_written = 1u << 9, // set by the caller, which compares the text after the call
};

extern "C" {
std::uint32_t checked_call(CheckedCall *call);
void abandon_checked_call();
extern const char checked_call_traced_return[];
// Only an illegal instruction: where a call stopped at its time limit goes.
void checked_call_stopped();
}

struct CallOutcome {
    std::uint32_t failed_checks; // CheckBit mask; 0 after a fault
    std::uint32_t result;        // the routine's eax
    std::int32_t esp_change;
    const char *fault;                // what went wrong inside the routine, or nullptr
    std::uintptr_t fault_address;     // the address an access violation touched
    std::uintptr_t fault_instruction; // where the routine faulted or was stopped
    std::uint32_t instructions;       // executed by the routine, when traced
    std::int32_t system_call;         // the number of the one it made, or -1
};

// checked_call(&call), with a fault inside the routine caught and reported
// in the outcome instead of ending the process.
CallOutcome run_checked_call(CheckedCall &call);

// While one lives, a checked call that runs longer than the limit is
// stopped and reported as the fault traps::time_limit_fault, at the
// instruction it had reached: a timer signal on POSIX, a watching thread
// that redirects the calling thread on Windows. The code the routine runs
// lies in [code_start, code_end): on Windows, where a thread held by the
// watch may stand in the system's own code, the watch waits for a moment
// when it stands there. One at a time.
class CallTimeLimit {
  public:
    explicit CallTimeLimit(std::uint32_t milliseconds, std::uintptr_t code_start = 0,
                           std::uintptr_t code_end = UINTPTR_MAX);
    ~CallTimeLimit();
    CallTimeLimit(const CallTimeLimit &) = delete;
    CallTimeLimit &operator=(const CallTimeLimit &) = delete;
};
