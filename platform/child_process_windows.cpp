/*
 * Runs a program to its end with its standard output in a file and returns its exit code, or -1
 * when the program is not found, the file cannot be made or the start fails. Windows hands a child
 * one command line, so the arguments are quoted and joined first.
 */
#include "platform/child_process.h"

#include <windows.h>

namespace platform {

namespace {

// One argument as the C runtime of the child splits its command line:
// quoted, with the backslashes before a quote doubled.
std::string quoted_argument(const std::string &argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether a quote follows. One
        // backslash and a quote become three backslashes and the quote; one before a letter stays
        // single.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote comes next, so trailing backslashes are doubled as well; a single one
    // would escape it.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

} // namespace

int run_program(const std::vector<std::string> &arguments, const std::string &output_path) {
    char found[MAX_PATH];
    if (SearchPathA(nullptr, arguments[0].c_str(), ".exe", MAX_PATH, found, nullptr) == 0) return -1;
    std::string command_line;
    for (const std::string &argument : arguments) {
        if (!command_line.empty()) command_line += ' ';
        command_line += quoted_argument(argument);
    }
    // The child can write to the file only through an inheritable handle, together with the TRUE
    // for inheritance passed to CreateProcessA.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE output = CreateFileA(output_path.c_str(), GENERIC_WRITE, 0, &inherited, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) return -1;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(found, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(output);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace platform
