#include "hexlab/commands/interrupt.h"
#include "platform/child_process.h"

#include <csignal>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int most_files = 16;
const char *volatile files_to_remove[most_files];
volatile std::sig_atomic_t file_count = 0;
volatile std::sig_atomic_t progress_line = 0;
volatile std::intptr_t running_child = 0;

void write_text(const char *text) {
#ifdef _WIN32
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
#else
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
#endif
}

// Only what is safe in a signal handler: write, unlink, _exit.
void end_run(int exit_code) {
    platform::end_child(running_child);
    if (progress_line) write_text("\n");
    for (int i = 0; i < file_count; ++i) {
#ifdef _WIN32
        DeleteFileA(files_to_remove[i]);
#else
        unlink(files_to_remove[i]);
#endif
    }
    write_text("hexlab: interrupted; no result file was written\n");
#ifdef _WIN32
    ExitProcess(static_cast<UINT>(exit_code));
#else
    _exit(exit_code);
#endif
}

#ifdef _WIN32
// The console runs this on a thread of its own, so the main thread may be
// putting the results in place meanwhile.
CRITICAL_SECTION ending;
bool held = false;

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    EnterCriticalSection(&ending);
    if (!held) end_run(128 + SIGINT);
    LeaveCriticalSection(&ending);
    return TRUE;
}
#else
constexpr int interrupting_signals[] = {SIGINT, SIGTERM};

void on_signal(int signal_number) { end_run(128 + signal_number); }
#endif

} // namespace

void handle_interrupts(bool progress_shown) {
    progress_line = progress_shown;
#ifdef _WIN32
    InitializeCriticalSection(&ending);
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    for (int signal_number : interrupting_signals) {
        struct sigaction action {};
        sigaction(signal_number, nullptr, &action);
        if (action.sa_handler == SIG_IGN) continue;
        action.sa_handler = on_signal;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        for (int other : interrupting_signals)
            sigaddset(&action.sa_mask, other);
        sigaction(signal_number, &action, nullptr);
    }
#endif
}

void remove_on_interrupt(const char *path) {
    if (file_count == most_files) return;
    files_to_remove[file_count] = path;
    file_count = file_count + 1;
}

void forget_removals() { file_count = 0; }

void forget_removal(const char *path) {
    for (int i = 0; i < file_count; ++i)
        if (files_to_remove[i] == path) {
            files_to_remove[i] = files_to_remove[file_count - 1];
            file_count = file_count - 1;
            return;
        }
}

void end_on_interrupt(std::intptr_t child) { running_child = child; }

void hold_interrupts() {
#ifdef _WIN32
    EnterCriticalSection(&ending);
    held = true;
    LeaveCriticalSection(&ending);
#else
    sigset_t interrupting;
    sigemptyset(&interrupting);
    for (int signal_number : interrupting_signals)
        sigaddset(&interrupting, signal_number);
    sigprocmask(SIG_BLOCK, &interrupting, nullptr);
#endif
}
