#include "platform/child_process.h"
#include "platform/interrupts.h"

#include <windows.h>

namespace platform {

namespace {

std::string own_executable() {
    char path[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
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
    const HANDLE errors = inheritable_file(error_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process{};
    const BOOL started = errors != INVALID_HANDLE_VALUE &&
                         CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    for (const HANDLE handle : {input, output, errors})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!started) {
        error = "cannot start " + program + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(process.hThread);
    child.handle = reinterpret_cast<std::intptr_t>(process.hProcess);
    return true;
}

void wait_for_end(const Child &child) {
    WaitForSingleObject(reinterpret_cast<HANDLE>(child.handle), INFINITE);
}

int collect_child(Child &child) {
    const HANDLE process = reinterpret_cast<HANDLE>(child.handle);
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    child.handle = 0;
    return static_cast<int>(code);
}

void end_child(std::intptr_t handle) {
    if (handle == 0) return;
    const HANDLE process = reinterpret_cast<HANDLE>(handle);
    TerminateProcess(process, 1);
    WaitForSingleObject(process, INFINITE);
}

ProgramResult run_program(const std::vector<std::string> &arguments, const std::string &output_path,
                          const ProgramLimits &limits) {
    char found[MAX_PATH];
    if (SearchPathA(nullptr, arguments[0].c_str(), ".exe", MAX_PATH, found, nullptr) == 0) return {};
    std::string command_line;
    for (const std::string &argument : arguments) {
        if (!command_line.empty()) command_line += ' ';
        command_line += quoted(argument);
    }
    const HANDLE output = inheritable_file(output_path.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (output == INVALID_HANDLE_VALUE) return {};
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
    const DWORD waited =
        WaitForSingleObject(process.hProcess, limits.milliseconds == 0 ? INFINITE : limits.milliseconds);
    if (limits.started) limits.started(0);
    Child child{reinterpret_cast<std::intptr_t>(process.hProcess)};
    if (waited == WAIT_TIMEOUT) {
        end_child(child.handle);
        CloseHandle(process.hProcess);
        return {ProgramEnd::ran_too_long, 0};
    }
    return {ProgramEnd::exited, collect_child(child)};
}

} // namespace platform
