#include "platform/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

void prepare_process() { std::signal(SIGPIPE, SIG_IGN); }

void confine_to_first_processor() { confine_to_processor(0); }

bool confine_to_processor(std::uint32_t processor) {
    if (processor >= CPU_SETSIZE) return false;
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(processor, &only);
    return sched_setaffinity(0, sizeof only, &only) == 0;
}

void sleep_milliseconds(std::uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec rest{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

namespace {

// The priority this process was started with ("nice -n 19 hexbench") is its
// normal class; the benchmark gives it back after every timed part.
int current_nice() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return errno == 0 ? nice : 0;
}

const int starting_nice = current_nice();

} // namespace

// The high class is as much priority as this process may take: nice -10
// where permitted, else the lowest nice value it is allowed, but never less
// than it started with.
bool set_high_priority() {
    if (starting_nice <= -10) return true;
    for (int nice = -10; nice < starting_nice; ++nice)
        if (setpriority(PRIO_PROCESS, 0, nice) == 0) return true;
    return false;
}

void set_normal_priority() { setpriority(PRIO_PROCESS, 0, starting_nice); }

std::uint32_t write_standard_output(const char *bytes, std::uint32_t count) {
    const ssize_t written = write(STDOUT_FILENO, bytes, count);
    return written > 0 ? static_cast<std::uint32_t>(written) : 0;
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void write_standard_error(const char *bytes, std::uint32_t count) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, bytes, count);
}

namespace {

// The terminal as it was before the key wait, for the restore and for the
// signal handlers that end or stop the wait early; and the same terminal in
// the key-wait mode, for putting that back after a stop.
termios saved_terminal;
termios key_wait_terminal;
volatile std::sig_atomic_t terminal_saved = 0;

void restore_terminal() {
    if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
}

void apply_key_wait_mode() {
    if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &key_wait_terminal);
}

void set_action(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// Puts the terminal back, then lets the signal do what it would have done.
void end_wait_on_signal(int signal_number) {
    restore_terminal();
    terminal_saved = 0;
    set_action(signal_number, SIG_DFL);
    raise(signal_number);
}

// Ctrl-Z: the shell gets its terminal back as it was, then the process stops
// as it would have. Once continued, the wait takes up single keys again.
void stop_on_signal(int signal_number) {
    restore_terminal();
    set_action(signal_number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(signal_number); // stops here until SIGCONT
    set_action(signal_number, stop_on_signal);
    apply_key_wait_mode(); // also when SIGCONT itself is ignored
}

void resume_on_signal(int) { apply_key_wait_mode(); }

struct WaitSignal {
    int number;
    void (*handler)(int);
};

constexpr WaitSignal wait_signals[] = {
    {SIGINT, end_wait_on_signal},  {SIGTERM, end_wait_on_signal}, {SIGHUP, end_wait_on_signal},
    {SIGQUIT, end_wait_on_signal}, {SIGTSTP, stop_on_signal},     {SIGCONT, resume_on_signal},
};
constexpr unsigned wait_signal_count = sizeof wait_signals / sizeof wait_signals[0];

// Only signals left at their default action get a handler: one the process
// was started with ignored stays ignored.
struct sigaction saved_actions[wait_signal_count];
bool handled[wait_signal_count];

sigset_t wait_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const WaitSignal &signal : wait_signals)
        sigaddset(&set, signal.number);
    return set;
}

} // namespace

bool begin_key_wait() {
    termios terminal;
    if (tcgetattr(STDIN_FILENO, &terminal) != 0) return true; // a pipe, a file or nothing: read as it comes
    const sigset_t blocked = wait_signal_set();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    saved_terminal = terminal;
    terminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    terminal.c_cc[VMIN] = 1;
    terminal.c_cc[VTIME] = 0;
    key_wait_terminal = terminal;
    for (unsigned i = 0; i < wait_signal_count; ++i) {
        sigaction(wait_signals[i].number, nullptr, &saved_actions[i]);
        handled[i] = saved_actions[i].sa_handler == SIG_DFL;
        if (handled[i]) set_action(wait_signals[i].number, wait_signals[i].handler);
    }
    terminal_saved = 1;
    apply_key_wait_mode();
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return true;
}

// Only what is readable now is discarded, so a writer that never stops
// cannot keep the wait from starting.
void discard_pending_input() {
    if (isatty(STDIN_FILENO)) {
        tcflush(STDIN_FILENO, TCIFLUSH);
        return;
    }
    int pending = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &pending) != 0) return;
    char sink[4096];
    while (pending > 0) {
        const ssize_t got = read(STDIN_FILENO, sink, pending < 4096 ? pending : 4096);
        if (got <= 0) return;
        pending -= static_cast<int>(got);
    }
}

// End of file, a hang-up or a closed standard input count as a key: nothing
// else could ever end the wait.
bool key_waiting() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0 && input.revents != 0;
}

int read_key() {
    unsigned char key = 0;
    return read(STDIN_FILENO, &key, 1) == 1 ? key : -1;
}

// A signal that arrives meanwhile is held back until the terminal is as it
// was, and then acts as it would have without the wait.
void end_key_wait() {
    if (!terminal_saved) return;
    const sigset_t blocked = wait_signal_set();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &blocked, &previous);
    restore_terminal();
    terminal_saved = 0;
    for (unsigned i = 0; i < wait_signal_count; ++i)
        if (handled[i]) sigaction(wait_signals[i].number, &saved_actions[i], nullptr);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void exit_process() { std::exit(0); }

void host_name(char *buffer, std::uint32_t size) {
    if (size == 0) return;
    if (gethostname(buffer, size) != 0) buffer[0] = '\0';
    buffer[size - 1] = '\0'; // a name cut to fit may lack its terminator
}

} // namespace platform
