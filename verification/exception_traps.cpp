// Fault catching and single-stepping on Windows: a vectored exception
// handler, the faulting call left through longjmp. The time limit: a thread
// that watches the calls and points a call past its limit at an illegal
// instruction, on a stack of its own, which the same handler then leaves.
#include "verification/checked_call.h"
#include "verification/traps.h"

#include <csetjmp>
#include <windows.h>

namespace {

// Where the handler leaves a call that faulted.
std::jmp_buf fault_return;

constexpr DWORD trap_flag = 0x100;

// Set by the watch when it sends a call past its limit to
// checked_call_stopped, whose fault the handler then takes for the limit.
volatile LONG call_stopped = 0;
alignas(16) char landing_stack[64 * 1024];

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
    case EXCEPTION_BREAKPOINT:
        return traps::breakpoint_fault;
    case EXCEPTION_SINGLE_STEP:
        return traps::single_step_fault;
    default:
        return nullptr;
    }
}

// Windows names the int3 itself, Wine at times the byte after it.
std::uintptr_t breakpoint_instruction(std::uintptr_t address) {
    const auto *code = reinterpret_cast<const unsigned char *>(address);
    if (code[0] == 0xCC || (code[0] == 0xCD && code[1] == 0x03)) return address;
    if (code[-1] == 0xCC) return address - 1;
    return address;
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
    if (call_stopped) {
        call_stopped = 0;
        name = traps::time_limit_fault;
    } else if (!traps::call_running || name == nullptr) {
        return EXCEPTION_CONTINUE_SEARCH;
    } else {
        traps::fault_instruction =
            code == EXCEPTION_BREAKPOINT ? breakpoint_instruction(context.Eip) : context.Eip;
    }
    traps::call_running = 0;
    traps::tracing = 0;
    traps::fault_name = name;
    traps::fault_address = code == EXCEPTION_ACCESS_VIOLATION && name != traps::time_limit_fault
                               ? exception->ExceptionRecord->ExceptionInformation[1]
                               : 0;
    longjmp(fault_return, 1);
}

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    AddVectoredExceptionHandler(1, on_exception);
}

} // namespace

void traps::leave_call(const char *fault, std::uintptr_t address, std::uintptr_t instruction) {
    traps::call_running = 0;
    traps::tracing = 0;
    traps::fault_name = fault;
    traps::fault_address = address;
    traps::fault_instruction = instruction;
    longjmp(fault_return, 1);
}

bool traps::run_catching_faults(void (*body)(void *context), void *context) {
    install();
    if (setjmp(fault_return) != 0) return false;
    body(context);
    return true;
}

namespace {

HANDLE watched_thread = nullptr;
HANDLE watch_thread = nullptr;
volatile LONG watching = 0;
std::uintptr_t watched_code_start = 0;
std::uintptr_t watched_code_end = 0;
// Ticks past the limit to wait for the thread to be held inside the
// routine's code, before it is stopped wherever it is.
constexpr std::uint32_t ticks_to_find_the_routine = 50;

void stop_call_if_past_limit() {
    if (!traps::call_running || traps::call_ticks < traps::limit_ticks) return;
    if (SuspendThread(watched_thread) == static_cast<DWORD>(-1)) return;
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    // Checked again with the thread held: the call may have ended meanwhile.
    const auto inside = [&context] {
        return context.Eip >= watched_code_start && context.Eip < watched_code_end;
    };
    if (traps::call_running && GetThreadContext(watched_thread, &context) &&
        (inside() || traps::call_ticks >= traps::limit_ticks + ticks_to_find_the_routine)) {
        traps::fault_instruction = context.Eip;
        call_stopped = 1;
        context.Eip = reinterpret_cast<DWORD>(checked_call_stopped);
        context.EFlags &= ~trap_flag;
        context.Esp = reinterpret_cast<DWORD>(landing_stack + sizeof landing_stack - 16);
        SetThreadContext(watched_thread, &context);
    }
    ResumeThread(watched_thread);
}

// A call that a stop did not end: its thread could not take the fault, as
// when the routine left esp pointing nowhere. Better one line and an end
// than a process that hangs.
constexpr std::uint32_t ticks_to_give_up = 200;
constexpr char cannot_stop[] =
    "hexlab: a routine's call could neither return nor be stopped (does it leave esp pointing nowhere?)\n";

DWORD WINAPI watch(void *) {
    while (watching) {
        Sleep(traps::watch_tick_milliseconds);
        traps::call_ticks = traps::call_ticks + 1;
        stop_call_if_past_limit();
        if (traps::call_running && traps::call_ticks >= traps::limit_ticks + ticks_to_give_up) {
            DWORD written;
            WriteFile(GetStdHandle(STD_ERROR_HANDLE), cannot_stop, sizeof cannot_stop - 1, &written, nullptr);
            TerminateProcess(GetCurrentProcess(), 1);
        }
    }
    return 0;
}

} // namespace

CallTimeLimit::CallTimeLimit(std::uint32_t milliseconds, std::uintptr_t code_start, std::uintptr_t code_end) {
    install();
    watched_code_start = code_start;
    watched_code_end = code_end;
    traps::limit_ticks = (milliseconds + traps::watch_tick_milliseconds - 1) / traps::watch_tick_milliseconds;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &watched_thread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    watching = 1;
    watch_thread = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);
}

CallTimeLimit::~CallTimeLimit() {
    watching = 0;
    if (watch_thread) {
        WaitForSingleObject(watch_thread, INFINITE);
        CloseHandle(watch_thread);
    }
    CloseHandle(watched_thread);
    traps::limit_ticks = 0;
}
