#include "platform/platform.h"

#include <conio.h>
#include <windows.h>

namespace platform {

void prepare_process() {}

void confine_to_first_processor() { SetThreadAffinityMask(GetCurrentThread(), 1); }

void sleep_milliseconds(std::uint32_t ms) { Sleep(ms); }

void set_high_priority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }

void set_normal_priority() { SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS); }

std::uint32_t write_standard_output(const char *bytes, std::uint32_t count) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count, &written, nullptr);
    return written;
}

// _kbhit reads the console, not standard input: without a console (a service,
// a pipe under Wine) it would never report a key.
bool begin_key_wait() {
    HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    const bool has_console = GetConsoleMode(console, &mode) != 0;
    CloseHandle(console);
    return has_console;
}

void discard_pending_input() { FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE)); }

bool key_waiting() { return _kbhit() != 0; }

int read_key() { return _getch(); }

void end_key_wait() {}

void exit_process() { ExitProcess(0); }

} // namespace platform
