// hexlab's and the verification's services over POSIX. Apart from posix.cpp,
// so that hexbench, which needs none of them, links none of them.
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pages.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace platform {

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

void *map_pages(std::size_t size) {
    void *pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void *map_pages_at(std::size_t size, void *address) {
    void *pages =
        mmap(address, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    if (pages != address) { // a kernel that takes the address as a hint only
        munmap(pages, size);
        return nullptr;
    }
    return pages;
}

// x86 keeps its instruction cache coherent with stores; nothing to flush.
bool set_page_access(void *start, std::size_t size, PageAccess access) {
    const int protection = access == PageAccess::read_write     ? PROT_READ | PROT_WRITE
                           : access == PageAccess::read_execute ? PROT_READ | PROT_EXEC
                                                                : PROT_NONE;
    return mprotect(start, size, protection) == 0;
}

void unmap_pages(void *start, std::size_t size) { munmap(start, size); }

std::string page_access_at(std::uintptr_t address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::uintptr_t start, end;
        char dash;
        std::string access;
        fields >> std::hex >> start >> dash >> end >> access;
        if (address >= start && address < end) return access.substr(0, 3);
    }
    return "free";
}

std::vector<std::uint32_t> allowed_processors() {
    std::vector<std::uint32_t> processors;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return processors;
    for (std::uint32_t processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
    return processors;
}

const char *clock_scaling_unknown_reason() { return nullptr; }

namespace {

// The first line of /proc/stat sums every processor's time in clock ticks:
// user, nice, system, idle, iowait, irq, softirq, steal. A guest's own time
// is in user already; idle, iowait and the hypervisor's steal are not work.
std::optional<double> machine_busy_seconds() {
    std::ifstream stat("/proc/stat");
    std::string label;
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    if (!(stat >> label >> user >> nice >> system >> idle >> iowait >> irq >> softirq) || label != "cpu")
        return std::nullopt;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (ticks_per_second <= 0) return std::nullopt;
    return double(user + nice + system + irq + softirq) / double(ticks_per_second);
}

} // namespace

std::optional<ProcessorTime> processor_time() {
    const std::optional<double> machine = machine_busy_seconds();
    timespec own{};
    if (!machine || clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0) return std::nullopt;
    return ProcessorTime{*machine, double(own.tv_sec) + 1e-9 * double(own.tv_nsec)};
}

std::uint32_t online_processors() {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint32_t>(online) : 0;
}

bool file_names_ignore_case() { return false; }

bool may_write(const std::string &path) { return access(path.c_str(), W_OK) == 0; }

bool is_device_name(const std::string &) { return false; }

int process_id() { return getpid(); }

bool create_new_file(const std::string &path) {
    const int descriptor = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

bool replace_file(const std::string &from, const std::string &to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool open_if_closed(StandardStream stream) {
    const int descriptor = stream == StandardStream::input    ? STDIN_FILENO
                           : stream == StandardStream::output ? STDOUT_FILENO
                                                              : STDERR_FILENO;
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
    // The lowest free number: this one, as the lower ones are open by now.
    const int null_device = open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != descriptor) {
        dup2(null_device, descriptor);
        close(null_device);
    }
    return true;
}

namespace {

// Every signal whose default ends the process and that comes from outside
// it, or from a limit it runs into (SIGXCPU, SIGXFSZ), and the real-time
// signals. SIGPIPE is ignored so that a write to a closed pipe fails; the
// faults of an instruction (SIGSEGV, SIGILL, ...) stay crashes.
constexpr int interrupting_signals[] = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                        SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};

template <typename Each> void for_every_interrupting_signal(Each each) {
    for (int signal_number : interrupting_signals)
        each(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        each(signal_number);
}

void (*volatile interrupt_ending)(int exit_code) = nullptr;

void on_signal(int signal_number) { interrupt_ending(128 + signal_number); }

sigset_t interrupting_set() {
    sigset_t set;
    sigemptyset(&set);
    for_every_interrupting_signal([&set](int signal_number) { sigaddset(&set, signal_number); });
    return set;
}

} // namespace

// Each signal is held back while another one's handler runs, so that the
// ending runs once.
void on_interrupt(void (*ending)(int exit_code)) {
    interrupt_ending = ending;
    for_every_interrupting_signal([](int signal_number) {
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        if (action.sa_handler == SIG_IGN) return;
        action.sa_handler = on_signal;
        action.sa_flags = 0;
        action.sa_mask = interrupting_set();
        sigaction(signal_number, &action, nullptr);
    });
}

void hold_interrupts() {
    const sigset_t interrupting = interrupting_set();
    sigprocmask(SIG_BLOCK, &interrupting, nullptr);
}

void pause_interrupts() {
    const sigset_t interrupting = interrupting_set();
    sigprocmask(SIG_BLOCK, &interrupting, nullptr);
}

void resume_interrupts() {
    const sigset_t interrupting = interrupting_set();
    sigprocmask(SIG_UNBLOCK, &interrupting, nullptr);
}

void remove_file_now(const char *path) {
    if (unlink(path) != 0 && errno == EISDIR) rmdir(path);
}

std::vector<std::string> utf8_arguments(int argc, char **argv) { return {argv, argv + argc}; }

void end_process_now(int exit_code) { _exit(exit_code); }

} // namespace platform
