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

// The high class is as much priority as this process may take: nice -10
// where permitted, else the lowest nice value it is allowed.
bool set_high_priority() {
    for (int nice = -10; nice < 0; ++nice)
        if (setpriority(PRIO_PROCESS, 0, nice) == 0) return true;
    return false;
}

void set_normal_priority() { setpriority(PRIO_PROCESS, 0, 0); }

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
// signal handlers that end the wait early.
termios saved_terminal;
volatile std::sig_atomic_t terminal_saved = 0;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction saved_actions[sizeof ending_signals / sizeof ending_signals[0]];

void restore_terminal() {
    if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
}

// Puts the terminal back, then lets the signal do what it would have done.
void end_wait_on_signal(int signal_number) {
    restore_terminal();
    terminal_saved = 0;
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

} // namespace

bool begin_key_wait() {
    termios terminal;
    if (tcgetattr(STDIN_FILENO, &terminal) != 0) return true; // a pipe, a file or nothing: read as it comes
    saved_terminal = terminal;
    struct sigaction ending {};
    ending.sa_handler = end_wait_on_signal;
    sigemptyset(&ending.sa_mask);
    for (unsigned i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i)
        sigaction(ending_signals[i], &ending, &saved_actions[i]);
    terminal_saved = 1;
    terminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    terminal.c_cc[VMIN] = 1;
    terminal.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal);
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

void end_key_wait() {
    if (!terminal_saved) return;
    restore_terminal();
    terminal_saved = 0;
    for (unsigned i = 0; i < sizeof ending_signals / sizeof ending_signals[0]; ++i)
        sigaction(ending_signals[i], &saved_actions[i], nullptr);
}

void exit_process() { std::exit(0); }

void host_name(char *buffer, std::uint32_t size) {
    if (size == 0) return;
    if (gethostname(buffer, size) != 0) buffer[0] = '\0';
    buffer[size - 1] = '\0'; // a name cut to fit may lack its terminator
}

} // namespace platform
