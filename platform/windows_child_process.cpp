/*
 * Starts and ends child processes on Windows, and keeps lock files and private folders.
 * start_own_executable creates its child suspended, puts it in a job that ends it with this
 * process, and only then lets it run; Child then owns the process handle, which wait_for_end waits
 * on and collect_child closes. run_program finds a program on the search path, runs it with its
 * output in a file and waits for it up to a time limit. Both build the command line with quoted
 * and pass files as inheritable handles. exception_name puts the exit code of a crash into words.
 */
#include "platform/child_process.h"
#include "platform/interrupts.h"

#include <windows.h>

#include <random>

namespace platform {

namespace {

std::string own_executable() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut off and the buffer's full size returned, so such a length
    // counts as a failure.
    if (length == 0 || length >= sizeof path) return "";
    return std::string(path, length);
}

// One argument as the C runtime splits a command line: quoted, with the
// backslashes before a quote doubled and the quote escaped.
std::string quoted(const std::string &argument) {
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean: in a\"b the one
        // before the quote becomes three, in a\b it stays one.
        text.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        text.push_back(c);
    }
    text.append(2 * backslashes, '\\');
    return text + "\"";
}

HANDLE inheritable_file(const char *path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Every child of this process is in it; the system ends them all when its
// last handle closes, which is when this process ends, however it ends.
HANDLE children_job() {
    // Made once, at the first start; a failure is remembered as null too. The handle is not
    // inheritable, as a child holding it would keep the job open after this process ended.
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (made &&
            !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

} // namespace

bool start_own_executable(const std::vector<std::string> &arguments, const std::string &error_path,
                          Child &child, std::string &error) {
    const std::string program = own_executable();
    if (program.empty()) {
        error = "cannot find this program's own executable";
        return false;
    }
    std::string command_line = quoted(program);
    for (const std::string &argument : arguments) {
        command_line += ' ';
        command_line += quoted(argument);
    }
    const HANDLE input = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE output = inheritable_file("NUL", GENERIC_WRITE, OPEN_EXISTING);
    // Truncates but does not create, so the file must exist. Without it nothing is started, and
    // the error read below is the one from this open.
    const HANDLE errors = inheritable_file(error_path.c_str(), GENERIC_WRITE, TRUNCATE_EXISTING);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const BOOL started = errors != INVALID_HANDLE_VALUE &&
                         CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    const DWORD start_error = GetLastError();
    for (const HANDLE handle : {input, output, errors})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!started) {
        error = "cannot start " + program + " (error " + std::to_string(start_error) + ")";
        return false;
    }
    // In the job before it runs a single instruction.
    const HANDLE job = children_job();
    // Still suspended, the child has done nothing yet; it is ended and waited for, so that a
    // failure leaves no process behind.
    if (!job || !AssignProcessToJobObject(job, process.hProcess)) {
        error = "cannot tie a launch to this run (error " + std::to_string(GetLastError()) + ")";
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return false;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    child.handle = reinterpret_cast<std::intptr_t>(process.hProcess);
    return true;
}

void wait_for_end(const Child &child) {
    // The handle stays open, which keeps the exit code for collect_child.
    WaitForSingleObject(reinterpret_cast<HANDLE>(child.handle), INFINITE);
}

int collect_child(Child &child) {
    const HANDLE process = reinterpret_cast<HANDLE>(child.handle);
    DWORD code = 1;
    // Does not wait: for a child still running the code would be 259, STILL_ACTIVE, so
    // wait_for_end has to come first.
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    child.handle = 0;
    return static_cast<int>(code);
}

void end_child(std::intptr_t handle) {
    if (handle == 0) return;
    const HANDLE process = reinterpret_cast<HANDLE>(handle);
    TerminateProcess(process, 1);
    // Bounded: an ending that waited on a child for ever would never end.
    WaitForSingleObject(process, 10000);
}

ProgramResult run_program(const std::vector<std::string> &arguments, const std::string &output_path,
                          const ProgramLimits &limits) {
    char found[MAX_PATH];
    // arguments must hold at least the program's name. A name without an extension is looked for
    // with .exe, and the path found is what gets started, while the command line keeps the name as
    // given.
    if (SearchPathA(nullptr, arguments[0].c_str(), ".exe", MAX_PATH, found, nullptr) == 0) return {};
    std::string command_line;
    for (const std::string &argument : arguments) {
        if (!command_line.empty()) command_line += ' ';
        command_line += quoted(argument);
    }
    const HANDLE output = inheritable_file(output_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (output == INVALID_HANDLE_VALUE) return {};
    // Without an error path the child shares this process's own error stream, which must stay
    // open; the closing below tells the two apart.
    const HANDLE errors = limits.error_path.empty()
                              ? GetStdHandle(STD_ERROR_HANDLE)
                              : inheritable_file(limits.error_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE input = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    // An interrupt between the start and the call of started would not know of the child and could
    // leave it running.
    pause_interrupts();
    const BOOL started = CreateProcessA(found, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    if (started && limits.started) limits.started(reinterpret_cast<std::intptr_t>(process.hProcess));
    resume_interrupts();
    CloseHandle(output);
    if (!limits.error_path.empty() && errors != INVALID_HANDLE_VALUE) CloseHandle(errors);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    if (!started) return {};
    CloseHandle(process.hThread);
    // To Windows a wait of 0 means not to wait at all, but here 0 stands for no limit.
    const DWORD waited =
        WaitForSingleObject(process.hProcess, limits.milliseconds == 0 ? INFINITE : limits.milliseconds);
    if (limits.started) limits.started(0);
    Child child{reinterpret_cast<std::intptr_t>(process.hProcess)};
    // end_child leaves the handle open, so it is closed here; on the other path collect_child does
    // it.
    if (waited == WAIT_TIMEOUT) {
        end_child(child.handle);
        CloseHandle(process.hProcess);
        return {ProgramEnd::ran_too_long, 0};
    }
    return {ProgramEnd::exited, collect_child(child)};
}

bool end_with_parent(long) { return true; } // the parent's job ends it

std::string make_private_folder(const std::string &parent, const std::string &prefix) {
    std::random_device source;
    const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = parent + "\\" + prefix;
        for (int i = 0; i < 8; ++i)
            name += digits[source() % 36];
        // Fails if the name exists, so a folder returned is one made by this call. Only a taken
        // name is worth another try: a missing parent would fail all 100.
        if (CreateDirectoryA(name.c_str(), nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return "";
}

bool own_folder(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // A junction or directory link has the directory attribute too, and is refused as a reparse
    // point.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A byte range locked, not a file shared with nobody: Wine keeps its locks
// in the system's own file locks, which runs of other Wine servers (another
// TMPDIR, another prefix) see too, where they do not see each other's
// sharing modes.
bool lock_whole(HANDLE file) {
    OVERLAPPED at{};
    // One byte from offset 0, which the zeroed structure gives. A range may lie past the file's
    // end, so an empty file can be locked.
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

HANDLE open_lock(const std::string &path, DWORD disposition) {
    // Shared in every way, so that another process gets as far as trying the lock, and the file
    // can be renamed while open.
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Made and locked under another name, then renamed: a file at path is
// always locked by the time another process can see it. Deletable while
// held, so that an interrupt can remove it.
std::intptr_t hold_lock_file(const std::string &path) {
    const std::string making = path + ".new";
    const HANDLE file = open_lock(making, CREATE_NEW);
    if (file == INVALID_HANDLE_VALUE) return 0;
    if (!lock_whole(file) || !MoveFileA(making.c_str(), path.c_str())) {
        CloseHandle(file);
        DeleteFileA(making.c_str());
        return 0;
    }
    return reinterpret_cast<std::intptr_t>(file);
}

void release_lock_file(std::intptr_t lock) {
    if (lock != 0) CloseHandle(reinterpret_cast<HANDLE>(lock));
}

bool lock_file_held(const std::string &path) {
    const HANDLE file = open_lock(path, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    const bool held = !lock_whole(file);
    CloseHandle(file); // and with it the lock, where it was taken
    return held;
}

void set_environment(const std::string &name, const std::string &value) {
    // A null value removes the variable, so an empty one means none, as on POSIX.
    SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
}

std::string exception_name(int exit_code) {
    // The crash codes do not fit a signed int: 0xC0000005 comes in as -1073741819 and the cast
    // gives the code back. Other codes, such as 1 from a normal exit, give an empty text.
    switch (static_cast<DWORD>(exit_code)) {
    case 0xC0000005:
        return "an access violation";
    case 0x80000003:
        return "a breakpoint";
    case 0x80000004:
        return "a single-step trap";
    case 0xC000001D:
        return "an illegal instruction";
    case 0xC0000096:
        return "a privileged instruction";
    case 0xC0000094:
        return "an integer division by zero";
    case 0xC0000095:
        return "an integer overflow";
    case 0xC00000FD:
        return "a stack overflow";
    case 0xC0000409:
        return "a stack buffer overrun";
    case 0xC0000374:
        return "a heap corruption";
    case 0x80000002:
        return "a misaligned access";
    case 0xC0000006:
        return "a page fault reading its code";
    case 0xC0000017:
        return "no memory";
    default:
        return "";
    }
}

} // namespace platform
