// Fault catching and single-stepping on Linux: sigaction handlers, the
// faulting call left through siglongjmp.
#include "verification/checked_call.h"
#include "verification/traps.h"

#include <csetjmp>
#include <initializer_list>
#include <ucontext.h>

namespace {

// Where a handler leaves a call that faulted. The jump keeps the signal mask
// out of it, as the handlers run with SA_NODEFER.
sigjmp_buf fault_return;

constexpr greg_t trap_flag = 0x100;

const char *describe_signal(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "access violation (SIGSEGV)";
    case SIGBUS:
        return "bus error (SIGBUS)";
    case SIGILL:
        return "illegal instruction (SIGILL)";
    case SIGFPE:
        return "arithmetic fault (SIGFPE)";
    default:
        return "signal";
    }
}

void on_fault(int signal, siginfo_t *info, void *) {
    if (!traps::call_running) {
        // Not ours: let it end the process as it would have.
        std::signal(signal, SIG_DFL);
        return;
    }
    traps::call_running = 0;
    traps::tracing = 0;
    traps::fault_name = describe_signal(signal);
    traps::fault_address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    siglongjmp(fault_return, 1);
}

void on_trap(int signal, siginfo_t *, void *context) {
    if (!traps::call_running) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    auto &registers = static_cast<ucontext_t *>(context)->uc_mcontext.gregs;
    traps::trap_count = traps::trap_count + 1;
    if (registers[REG_EIP] == reinterpret_cast<greg_t>(checked_call_traced_return))
        registers[REG_EFL] &= ~trap_flag;
}

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The handlers run on a stack of their own, whatever the routine did to esp.
    static char handler_stack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = handler_stack;
    stack.ss_size = sizeof handler_stack;
    sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_fault;
    // No mask is saved by sigsetjmp, so the fault signal must not stay
    // blocked once the handler has jumped out.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE})
        sigaction(signal, &action, nullptr);
    action.sa_sigaction = on_trap;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGTRAP, &action, nullptr);
}

} // namespace

bool traps::run_catching_faults(void (*body)(void *context), void *context) {
    install();
    if (sigsetjmp(fault_return, 0) != 0) return false;
    body(context);
    return true;
}
