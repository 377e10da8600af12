// Fault catching and single-stepping on Windows: a vectored exception
// handler, the faulting call left through longjmp.
#include "verification/checked_call.h"
#include "verification/traps.h"

#include <csetjmp>
#include <windows.h>

namespace {

// Where the handler leaves a call that faulted.
std::jmp_buf fault_return;

constexpr DWORD trap_flag = 0x100;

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
    if (code == EXCEPTION_SINGLE_STEP && traps::tracing) {
        traps::trap_count = traps::trap_count + 1;
        // The flag comes cleared in the context: set it again for the next
        // instruction, until the routine is back.
        if (context.Eip == reinterpret_cast<DWORD>(checked_call_traced_return)) {
            context.EFlags &= ~trap_flag;
            traps::tracing = 0;
        } else {
            context.EFlags |= trap_flag;
        }
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    const char *name = describe_exception(code);
    if (!traps::call_running || name == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    traps::call_running = 0;
    traps::tracing = 0;
    traps::fault_name = name;
    traps::fault_address =
        code == EXCEPTION_ACCESS_VIOLATION ? exception->ExceptionRecord->ExceptionInformation[1] : 0;
    longjmp(fault_return, 1);
}

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVectoredExceptionHandler(1, on_exception);
}

} // namespace

bool traps::run_catching_faults(void (*body)(void *context), void *context) {
    install();
    if (setjmp(fault_return) != 0) return false;
    body(context);
    return true;
}
