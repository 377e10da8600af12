// Fault catching and single-stepping on Linux: sigaction handlers, the
// faulting call left through siglongjmp.
#include "verification/checked_call.h"
#include "verification/traps.h"

#include <csetjmp>
#include <initializer_list>
#include <sys/time.h>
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

std::uintptr_t instruction_of(void *context) {
    return static_cast<std::uintptr_t>(static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_EIP]);
}

void on_fault(int signal, siginfo_t *info, void *context) {
    if (!traps::call_running) {
        // Not ours: let it end the process as it would have.
        std::signal(signal, SIG_DFL);
        return;
    }
    traps::leave_call(describe_signal(signal), reinterpret_cast<std::uintptr_t>(info->si_addr),
                      instruction_of(context));
}

// The watch's tick: a call past its limit is left where it is running.
void on_watch_tick(int, siginfo_t *, void *context) {
    traps::call_ticks = traps::call_ticks + 1;
    if (!traps::call_running || traps::limit_ticks == 0 || traps::call_ticks < traps::limit_ticks) return;
    traps::leave_call(traps::time_limit_fault, 0, instruction_of(context));
}

void set_watch_interval(std::uint32_t milliseconds) {
    itimerval interval{};
    interval.it_interval.tv_usec = static_cast<suseconds_t>(milliseconds) * 1000;
    interval.it_value = interval.it_interval;
    setitimer(ITIMER_REAL, &interval, nullptr);
}

// int3 stops after itself: the place named is the instruction's own.
std::uintptr_t breakpoint_instruction(std::uintptr_t after) {
    const auto *code = reinterpret_cast<const unsigned char *>(after);
    if (code[-1] == 0xCC) return after - 1;
    if (code[-2] == 0xCD && code[-1] == 0x03) return after - 2;
    return after;
}

void on_trap(int signal, siginfo_t *info, void *context) {
    if (!traps::call_running) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    // A trap the check did not ask for: the routine's own breakpoint or
    // trap flag, which would end the timing where no handler waits.
    if (!traps::tracing) {
        if (info->si_code == TRAP_TRACE)
            traps::leave_call(traps::single_step_fault, 0, instruction_of(context));
        traps::leave_call(traps::breakpoint_fault, 0, breakpoint_instruction(instruction_of(context)));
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

// What SIGALRM did before a time limit took it, for a SIGALRM that comes
// from outside meanwhile and for after the limit.
struct sigaction users_alarm {};

// A SIGALRM sent by someone (kill, sigqueue) is no tick of the watch's
// timer: it gets what it would have got without the limit.
void pass_on_users_alarm(int signal, siginfo_t *info, void *context) {
    if (users_alarm.sa_handler == SIG_IGN) return;
    if (users_alarm.sa_handler == SIG_DFL) {
        sigaction(SIGALRM, &users_alarm, nullptr);
        std::raise(SIGALRM);
        return;
    }
    if (users_alarm.sa_flags & SA_SIGINFO)
        users_alarm.sa_sigaction(signal, info, context);
    else
        users_alarm.sa_handler(signal);
}

void on_alarm(int signal, siginfo_t *info, void *context) {
    if (info->si_code <= 0) {
        pass_on_users_alarm(signal, info, context);
        return;
    }
    on_watch_tick(signal, info, context);
}

} // namespace

bool traps::run_catching_faults(void (*body)(void *context), void *context) {
    install();
    if (sigsetjmp(fault_return, 0) != 0) return false;
    body(context);
    return true;
}

void traps::leave_call(const char *fault, std::uintptr_t address, std::uintptr_t instruction) {
    traps::call_running = 0;
    traps::tracing = 0;
    traps::fault_name = fault;
    traps::fault_address = address;
    traps::fault_instruction = instruction;
    siglongjmp(fault_return, 1);
}

CallTimeLimit::CallTimeLimit(std::uint32_t milliseconds, std::uintptr_t, std::uintptr_t) {
    install();
    // Restarted system calls, so that a tick between calls breaks nothing.
    struct sigaction action {};
    action.sa_sigaction = on_alarm;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &users_alarm);
    traps::limit_ticks = (milliseconds + traps::watch_tick_milliseconds - 1) / traps::watch_tick_milliseconds;
    set_watch_interval(traps::watch_tick_milliseconds);
}

CallTimeLimit::~CallTimeLimit() {
    set_watch_interval(0);
    traps::limit_ticks = 0;
    sigaction(SIGALRM, &users_alarm, nullptr);
}
