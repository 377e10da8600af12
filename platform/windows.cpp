#include "platform/platform.h"

#include <conio.h>
#include <windows.h>

namespace platform {

void prepare_process() {}

void confine_to_first_processor() { confine_to_processor(0); }

// The mask of a 32-bit process holds 32 processors.
bool confine_to_processor(std::uint32_t processor) {
    if (processor >= 32) return false;
    return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) != 0;
}

void sleep_milliseconds(std::uint32_t ms) { Sleep(ms); }

namespace {

// The class this process was started with ("start /low") is its normal
// class; the benchmark gives it back after every timed part.
DWORD class_at_start() {
    const DWORD priority_class = GetPriorityClass(GetCurrentProcess());
    return priority_class != 0 ? priority_class : NORMAL_PRIORITY_CLASS;
}

const DWORD starting_class = class_at_start();

} // namespace

bool set_high_priority() { return SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS) != 0; }

void set_normal_priority() { SetPriorityClass(GetCurrentProcess(), starting_class); }

std::uint32_t write_standard_output(const char *bytes, std::uint32_t count) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes, count, &written, nullptr);
    return written;
}

bool standard_error_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void write_standard_error(const char *bytes, std::uint32_t count) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes, count, &written, nullptr);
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

void host_name(char *buffer, std::uint32_t size) {
    if (size == 0) return;
    DWORD length = size;
    if (!GetComputerNameA(buffer, &length)) buffer[0] = '\0';
}

} // namespace platform
