/*
 * Starts and ends child processes on Linux, and keeps lock files and private folders. A child of
 * start_own_executable is held as a pid in Child: wait_for_end waits without reaping it,
 * collect_child then reaps it and turns its status into an exit code. run_program does everything
 * in one call: it forks, lets become_program set limits and streams and exec, learns over a pipe
 * whether the exec worked, and leaves the waiting to wait_within. Interrupts are paused around the
 * fork until the started callback has the pid.
 */
#include "platform/child_process.h"

#include "platform/interrupts.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace platform {

namespace {

std::string own_executable() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    return path;
}

} // namespace

bool start_own_executable(const std::vector<std::string> &arguments, const std::string &error_path,
                          Child &child, std::string &error) {
    const std::string program = own_executable();
    if (program.empty()) {
        error = "cannot find this program's own executable";
        return false;
    }
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Opened without O_CREAT, so the file must exist already; a symbolic link in its place makes
    // the start fail.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_path.c_str(),
                                     O_WRONLY | O_TRUNC | O_NOFOLLOW, 0);
    // The child starts with the signals as they were given to this process,
    // not as its interrupt handling has them now.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal_number : {SIGINT, SIGTERM, SIGPIPE}) {
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        // An ignored signal is left out of the set and so stays ignored in the child.
        if (action.sa_handler != SIG_IGN) sigaddset(&defaults, signal_number);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failure = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        error = "cannot start " + program + ": " + std::strerror(failure);
        return false;
    }
    child.handle = pid;
    return true;
}

void wait_for_end(const Child &child) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child unreaped: its status is still there for collect_child, and
    // its pid cannot pass to another process meanwhile.
    while (waitid(P_PID, static_cast<id_t>(child.handle), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

int collect_child(Child &child) {
    int status = 0;
    pid_t ended = 0;
    do
        ended = waitpid(static_cast<pid_t>(child.handle), &status, 0);
    while (ended < 0 && errno == EINTR);
    // Once reaped, the pid may be given to another process; end_child ignores 0.
    child.handle = 0;
    if (ended < 0) return 1;
    // A child killed by SIGKILL, 9, gives 137, as a shell would report it.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void end_child(std::intptr_t handle) {
    // kill takes 0 for the caller's own process group and negative numbers for groups or all
    // processes, so neither may reach it.
    if (handle <= 0) return;
    kill(static_cast<pid_t>(handle), SIGKILL);
    int status = 0;
    while (waitpid(static_cast<pid_t>(handle), &status, 0) < 0 && errno == EINTR) {
    }
}

namespace {

void limit(int resource, std::uint64_t bytes) {
    // 0 means no limit from here: the inherited one stays.
    if (bytes == 0) return;
    const rlimit most{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(resource, &most);
}

void put_file_on(int descriptor, const char *path, int flags) {
    const int file = open(path, flags, 0600);
    // With the standard descriptor closed, open may return that very number, which then has to
    // stay open.
    if (file >= 0 && file != descriptor) {
        dup2(file, descriptor);
        close(file);
    }
}

// In the child, between fork and exec: only calls safe there. A failed
// exec reports its errno on the pipe.
[[noreturn]] void become_program(char *const argv[], const std::string &output_path,
                                 const ProgramLimits &limits, int report) {
    // The mask set by pause_interrupts survives both fork and exec; left in place, the program
    // would start with those signals blocked.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    limit(RLIMIT_FSIZE, limits.file_bytes);
    limit(RLIMIT_AS, limits.memory_bytes);
    put_file_on(STDIN_FILENO, "/dev/null", O_RDONLY);
    put_file_on(STDOUT_FILENO, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (!limits.error_path.empty())
        put_file_on(STDERR_FILENO, limits.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    execvp(argv[0], argv);
    const int failure = errno;
    [[maybe_unused]] const ssize_t written = write(report, &failure, sizeof failure);
    // Not exit, which would run the parent's exit handlers and flush its stdio buffers a second
    // time.
    _exit(127);
}

// Its status once it ended, or ended at the deadline.
int wait_within(pid_t child, std::uint32_t milliseconds, bool &late) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int status = 0;
    for (;;) {
        // 0 milliseconds means no deadline: waitpid then blocks. Otherwise it polls about every 2
        // ms, and as it is asked before the clock, a child found ended is not late even just past
        // the deadline.
        const pid_t ended = waitpid(child, &status, milliseconds == 0 ? 0 : WNOHANG);
        if (ended == child) return status;
        if (ended < 0 && errno != EINTR) return 0;
        if (milliseconds != 0 && std::chrono::steady_clock::now() > deadline) {
            late = true;
            end_child(child);
            return 0;
        }
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

ProgramResult run_program(const std::vector<std::string> &arguments, const std::string &output_path,
                          const ProgramLimits &limits) {
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int report[2];
    // A successful exec closes the child's end, so the read below gets 0 bytes; a failed one
    // delivers a whole int.
    if (pipe2(report, O_CLOEXEC) != 0) return {};
    // Held until the child is known to the interrupt's ending, which then
    // ends it rather than leaving it behind.
    pause_interrupts();
    const pid_t child = fork();
    if (child == 0) become_program(argv.data(), output_path, limits, report[1]);
    if (child > 0 && limits.started) limits.started(child);
    resume_interrupts();
    // With this copy open the read would never see the pipe's end.
    close(report[1]);
    if (child < 0) {
        close(report[0]);
        return {};
    }
    int failure = 0;
    ssize_t got = 0;
    do
        got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    bool late = false;
    // After a failed exec the child is only on its way to _exit, so it is reaped without a
    // deadline.
    const int status = wait_within(child, got == sizeof failure ? 0 : limits.milliseconds, late);
    if (limits.started) limits.started(0);
    if (got == sizeof failure) return {};
    // Asked before the status, which is 0 after a late ending and would read as a normal exit with
    // code 0.
    if (late) return {ProgramEnd::ran_too_long, 0};
    // The signal's own number is returned, without collect_child's 128: SIGSEGV gives signalled
    // and 11.
    if (WIFSIGNALED(status))
        return {WTERMSIG(status) == SIGXFSZ ? ProgramEnd::wrote_too_much : ProgramEnd::signalled,
                WTERMSIG(status)};
    return {ProgramEnd::exited, WIFEXITED(status) ? WEXITSTATUS(status) : 1};
}

bool end_with_parent(long parent_id) {
    // Asked for first, then the parent checked: a parent that ended in
    // between is no longer this process's parent.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return getppid() == static_cast<pid_t>(parent_id);
}

std::string make_private_folder(const std::string &parent, const std::string &prefix) {
    std::string name = parent + "/" + prefix + "XXXXXX";
    return mkdtemp(name.data()) ? name : ""; // made with 0700
}

bool own_folder(const std::string &path) {
    struct stat facts {};
    // lstat, so that a symbolic link to a folder does not pass for one.
    return lstat(path.c_str(), &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == geteuid();
}

// Not inherited by the children, whose lock it would otherwise be too.
// Made and locked under another name, then renamed: a file at path is
// always locked by the time another process can see it.
std::intptr_t hold_lock_file(const std::string &path) {
    const std::string making = path + ".new";
    const int descriptor = open(making.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return 0;
    // The lock belongs to the open file, not to its name, so it survives the rename.
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 || rename(making.c_str(), path.c_str()) != 0) {
        unlink(making.c_str());
        close(descriptor);
        return 0;
    }
    return descriptor;
}

void release_lock_file(std::intptr_t lock) {
    // Closing gives up the lock but leaves the file, so its presence alone does not mean that it
    // is held.
    if (lock > 0) close(static_cast<int>(lock));
}

bool lock_file_held(const std::string &path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return false;
    // flock counts separate opens as rivals even within one process, so the holder gets true for
    // its own file too. A lock taken by this test goes with the close.
    const bool held = flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(descriptor);
    return held;
}

void set_environment(const std::string &name, const std::string &value) {
    // An empty value removes the variable, so none can be set to the empty string.
    if (value.empty())
        unsetenv(name.c_str());
    else
        setenv(name.c_str(), value.c_str(), 1);
}

std::string exception_name(int) { return ""; }

} // namespace platform
