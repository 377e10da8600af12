// hexlab's and the verification's services over kernel32 and msvcrt. Apart
// from windows.cpp, so that hexbench, which needs none of them, links none
// of them.
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/pages.h"

#include <csignal>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include <shellapi.h>

namespace platform {

std::size_t page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

void *map_pages(std::size_t size) {
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void *map_pages_at(std::size_t size, void *address) {
    return VirtualAlloc(address, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

bool set_page_access(void *start, std::size_t size, PageAccess access) {
    const DWORD protection = access == PageAccess::read_write     ? PAGE_READWRITE
                             : access == PageAccess::read_execute ? PAGE_EXECUTE_READ
                                                                  : PAGE_NOACCESS;
    DWORD old_protection;
    if (!VirtualProtect(start, size, protection, &old_protection)) return false;
    return access != PageAccess::read_execute || FlushInstructionCache(GetCurrentProcess(), start, size);
}

void unmap_pages(void *start, std::size_t) { VirtualFree(start, 0, MEM_RELEASE); }

std::string page_access_at(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void *>(address), &info, sizeof info) == 0 ||
        info.State == MEM_FREE)
        return "free";
    // The low byte is the access; the bits above it (guard, no cache) modify it.
    switch (info.Protect & 0xff) {
    case PAGE_NOACCESS:
        return "---";
    case PAGE_READONLY:
        return "r--";
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
        return "rw-";
    case PAGE_EXECUTE:
        return "--x";
    case PAGE_EXECUTE_READ:
        return "r-x";
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY:
        return "rwx";
    default:
        return "---"; // reserved, not committed
    }
}

// The mask of a 32-bit process holds 32 processors.
std::vector<std::uint32_t> allowed_processors() {
    std::vector<std::uint32_t> processors;
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return processors;
    for (std::uint32_t processor = 0; processor < 8 * sizeof process_mask; ++processor)
        if (process_mask & (DWORD_PTR{1} << processor)) processors.push_back(processor);
    return processors;
}

const char *clock_scaling_unknown_reason() { return "Windows does not tell"; }

namespace {

double seconds_of(const FILETIME &time) {
    const ULONGLONG hundreds_of_ns = (ULONGLONG(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return 1e-7 * double(hundreds_of_ns);
}

} // namespace

// The system's kernel time includes its idle time.
std::optional<ProcessorTime> processor_time() {
    FILETIME idle, kernel, user, created, ended, own_kernel, own_user;
    if (!GetSystemTimes(&idle, &kernel, &user) ||
        !GetProcessTimes(GetCurrentProcess(), &created, &ended, &own_kernel, &own_user))
        return std::nullopt;
    return ProcessorTime{seconds_of(kernel) + seconds_of(user) - seconds_of(idle),
                         seconds_of(own_kernel) + seconds_of(own_user)};
}

std::uint32_t online_processors() { return GetActiveProcessorCount(ALL_PROCESSOR_GROUPS); }

bool file_names_ignore_case() { return true; }

// What Windows shows of a file it may not write as permissions: the
// read-only mark.
bool may_write(const std::string &path) {
    std::error_code error;
    return (std::filesystem::status(path, error).permissions() & std::filesystem::perms::owner_write) !=
           std::filesystem::perms::none;
}

// Windows does not list these in any folder.
bool is_device_name(const std::string &path) {
    std::string stem = std::filesystem::path(path).stem().string();
    for (char &c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

int process_id() { return _getpid(); }

bool create_new_file(const std::string &path) {
    const int descriptor =
        _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return false;
    _close(descriptor);
    return true;
}

bool replace_file(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool open_if_closed(StandardStream stream) {
    const DWORD which = stream == StandardStream::input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE;
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
    const HANDLE null_device =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
    return true;
}

namespace {

// The console runs the handler on a thread of its own, so the main thread
// may be putting the results in place meanwhile.
CRITICAL_SECTION ending_section;
bool held = false;
void (*interrupt_ending)(int exit_code) = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterCriticalSection(&ending_section);
    if (!held) interrupt_ending(128 + SIGINT);
    LeaveCriticalSection(&ending_section);
    return TRUE;
}

} // namespace

void on_interrupt(void (*ending)(int exit_code)) {
    interrupt_ending = ending;
    InitializeCriticalSection(&ending_section);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

void hold_interrupts() {
    if (interrupt_ending == nullptr) return; // no handler, nothing to hold
    EnterCriticalSection(&ending_section);
    held = true;
    LeaveCriticalSection(&ending_section);
}

void pause_interrupts() {
    if (interrupt_ending != nullptr) EnterCriticalSection(&ending_section);
}

void resume_interrupts() {
    if (interrupt_ending != nullptr) LeaveCriticalSection(&ending_section);
}

void remove_file_now(const char *path) {
    if (!DeleteFileA(path)) RemoveDirectoryA(path);
}

// As _exit: ExitProcess would run the libraries' detach code under the
// loader lock, which the main thread may hold while the console's handler
// thread ends the run.
void end_process_now(int exit_code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exit_code));
    for (;;)
        Sleep(INFINITE);
}

std::vector<std::string> utf8_arguments(int argc, char **) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (!wide) return arguments;
    for (int i = 0; i < count && count == argc; ++i) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(bytes > 0 ? bytes - 1 : 0, '\0');
        if (bytes > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), bytes, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}

} // namespace platform
