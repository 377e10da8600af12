// Fault catching and single-stepping on Windows: a vectored exception
// handler, the faulting call left through longjmp.
#include "verification/checked_call.h"

#include <csetjmp>
#include <windows.h>

namespace {

// Bit 8 of EFLAGS: while it is set, the processor raises a single-step exception after an
// instruction.
constexpr DWORD trap_flag = 0x100;

// Filled by setjmp in run_checked_call and usable while that function is still active;
// call_running tells the handler so.
jmp_buf fault_return;
volatile LONG call_running = 0;
volatile LONG tracing = 0;
const char *volatile fault_name = nullptr;
volatile std::uintptr_t fault_address = 0;
volatile std::uint32_t trap_count = 0;

// Null for a code that is not treated as a routine's fault; on_exception then passes the exception
// on.
const char *describe_exception(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "integer overflow";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "misaligned access";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    default:
        return nullptr;
    }
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS *exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    CONTEXT &context = *exception->ContextRecord;
    if (code == EXCEPTION_SINGLE_STEP && tracing) {
        trap_count = trap_count + 1;
        // The flag comes cleared in the context: set it again for the next
        // instruction, until the routine is back.
        if (context.Eip == reinterpret_cast<DWORD>(checked_call_traced_return)) {
            context.EFlags &= ~trap_flag;
            tracing = 0;
        } else {
            context.EFlags |= trap_flag;
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    const char *name = describe_exception(code);
    // Exceptions outside a checked call, or of a kind not named above, go to the next handler.
    if (!call_running || name == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    call_running = 0;
    tracing = 0;
    fault_name = name;
    // For an access violation, the second parameter is the address that was touched; the other
    // faults report 0.
    fault_address =
        code == EXCEPTION_ACCESS_VIOLATION ? exception->ExceptionRecord->ExceptionInformation[1] : 0;
    longjmp(fault_return, 1);
}

void install_handler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The 1 puts this handler at the front of the list, ahead of those registered before it.
    AddVectoredExceptionHandler(1, on_exception);
}

} // namespace

CallOutcome run_checked_call(CheckedCall &call) {
    install_handler();
    // Reset for each call: an untraced one then reports 0 instructions, and 12 traps give 11.
    trap_count = 0;
    fault_name = nullptr;
    CallOutcome outcome{};
    if (setjmp(fault_return) == 0) {
        tracing = call.trace != 0;
        call_running = 1;
        // Left by longjmp on a fault, so the lines after it run for a completed call and a faulted
        // outcome keeps its initial result.
        outcome.failed_checks = checked_call(&call);
        outcome.result = call.result;
        outcome.esp_change = call.esp_change;
        call_running = 0;
        tracing = 0;
    } else {
        abandon_checked_call();
        outcome.fault = fault_name;
        outcome.fault_address = fault_address;
    }
    // The first trap is the one of the call instruction.
    outcome.instructions = trap_count > 0 ? trap_count - 1 : 0;
    return outcome;
}
