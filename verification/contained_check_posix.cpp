// A routine's check in a child process that no system call leaves: a
// seccomp filter stops every call but the few the check itself makes
// (returning from a signal handler, reading the clock) and the child's own
// ending with the code that says its verdict is written. The verdict comes
// back through memory the two processes share.
#include "verification/checked_call.h"
#include "verification/routine_check.h"
#include "verification/traps.h"
#include "verification/verify.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The one exit code the filter lets through: the child's own, once its
// verdict is written (or it says why there is none).
constexpr int handed_back = 0x5C;

// A check is bounded by its time limit per call; this is for a routine
// that broke the check's own memory.
constexpr double seconds_beyond_random_texts = 60;

enum class ChildState : std::uint32_t { running, verdict, own_call_stopped, no_filter };

struct SharedVerdict {
    volatile ChildState state;
    std::int32_t own_system_call;
    std::uint64_t texts;
    double seconds;
    char failure[60 * 1024];
};

SharedVerdict *shared = nullptr;

[[noreturn]] void end_child() {
    syscall(SYS_exit_group, handed_back);
    std::abort();
}

// The routine's call is WRONG with what it tried; a call of hexlab's own
// code ends the child, and the run says so.
void on_system_call(int, siginfo_t *info, void *) {
    if (traps::call_running) {
        traps::system_call = info->si_syscall;
        // The call's address is that of the instruction after int 0x80,
        // sysenter or syscall, each two bytes long.
        traps::leave_call(traps::system_call_fault, 0,
                          reinterpret_cast<std::uintptr_t>(info->si_call_addr) - 2);
    }
    shared->own_system_call = info->si_syscall;
    shared->state = ChildState::own_call_stopped;
    end_child();
}

// The child takes the default for every signal but those of the check, so
// that an interrupt ends it rather than running the run's own ending.
void reset_signals() {
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        struct sigaction action {};
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
        sigaction(signal_number, &action, nullptr);
    }
}

// The heap made large enough, and never given back, that the check's
// strings need no system call once the filter is on.
void keep_heap_at_hand() {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    void *blocks[64];
    for (void *&block : blocks)
        block = std::malloc(256 * 1024);
    for (void *block : blocks)
        std::free(block);
}

bool forbid_system_calls() {
    static const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rt_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_sigreturn, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clock_gettime, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clock_gettime64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_gettimeofday, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_exit_group, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, handed_back, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]),
                             const_cast<sock_filter *>(filter)};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

[[noreturn]] void check_in_child(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                 std::uint32_t seed, double random_seconds) {
    reset_signals();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    keep_heap_at_hand();
    guard_address(); // the guard page and the call's stack, mapped now
    call_stack();
    new CallTimeLimit(call_time_limit_milliseconds, routine.code_start, routine.code_end);
    struct sigaction action {};
    action.sa_sigaction = on_system_call;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSYS, &action, nullptr);
    if (!forbid_system_calls()) {
        shared->own_system_call = errno;
        shared->state = ChildState::no_filter;
        _exit(handed_back);
    }
    const RoutineCheck check = check_within_limit(routine, texts, seed, random_seconds);
    const std::size_t length = std::min(check.failure.size(), sizeof shared->failure - 1);
    std::memcpy(shared->failure, check.failure.data(), length);
    shared->failure[length] = '\0';
    shared->texts = check.texts;
    shared->seconds = check.seconds;
    shared->state = ChildState::verdict;
    end_child();
}

// The child's status once it ended, or killed at the deadline.
int wait_until(pid_t child, std::chrono::steady_clock::time_point deadline, bool &late) {
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return status;
        if (ended < 0 && errno != EINTR) return 0;
        if (std::chrono::steady_clock::now() > deadline) {
            late = true;
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

RoutineCheck verdict_of(const SharedVerdict &verdict, int status, bool late, double limit_seconds) {
    RoutineCheck check;
    if (late) {
        check.failure = "its check ran past " + std::to_string(static_cast<int>(limit_seconds)) +
                        " s without a verdict, and was ended";
        return check;
    }
    switch (verdict.state) {
    case ChildState::verdict:
        check.failure = verdict.failure;
        check.texts = verdict.texts;
        check.seconds = verdict.seconds;
        return check;
    case ChildState::own_call_stopped:
        throw std::runtime_error("the check of a routine of your own made system call " +
                                 std::to_string(verdict.own_system_call) + " where none may be made");
    case ChildState::no_filter:
        throw std::runtime_error(std::string("a routine of your own cannot be checked where system calls are "
                                             "stopped: the system refuses a seccomp filter (") +
                                 std::strerror(verdict.own_system_call) + ")");
    case ChildState::running:
        break;
    }
    if (WIFSIGNALED(status))
        check.failure = "the process of its check was ended by signal " + std::to_string(WTERMSIG(status));
    else
        check.failure = "it ended the process of its check before a verdict (exit code " +
                        std::to_string(WEXITSTATUS(status)) + ")";
    return check;
}

} // namespace

RoutineCheck check_routine_contained(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                     std::uint32_t seed, double random_seconds) {
    void *memory =
        mmap(nullptr, sizeof(SharedVerdict), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::runtime_error("no memory to share with the check of a routine");
    shared = new (memory) SharedVerdict{};
    const pid_t child = fork();
    if (child < 0) {
        munmap(memory, sizeof(SharedVerdict));
        throw std::runtime_error(std::string("cannot start the process that checks a routine: ") +
                                 std::strerror(errno));
    }
    if (child == 0) check_in_child(routine, texts, seed, random_seconds);
    const double limit_seconds = random_seconds + seconds_beyond_random_texts;
    bool late = false;
    const int status = wait_until(child,
                                  std::chrono::steady_clock::now() +
                                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(limit_seconds)),
                                  late);
    try {
        RoutineCheck check = verdict_of(*shared, status, late, limit_seconds);
        munmap(memory, sizeof(SharedVerdict));
        return check;
    } catch (...) {
        munmap(memory, sizeof(SharedVerdict));
        throw;
    }
}
