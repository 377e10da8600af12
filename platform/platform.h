// The few operating-system services the benchmark needs, in its own terms.
// Implemented once over kernel32 and msvcrt and once over POSIX. The
// benchmark ignores every result; the lab reports some of them.
#pragma once

#include <cstdint>

namespace platform {

// Start-up that the Windows program gets for free: on POSIX, a closed
// standard output must not end the run with SIGPIPE.
void prepare_process();

// Confines the calling thread to processor 0, for good.
void confine_to_first_processor();

// Confines the calling thread to the given processor, for good; false when
// the system refused.
bool confine_to_processor(std::uint32_t processor);

// Suspends the thread for at least ms milliseconds; 0 gives up the time slice.
void sleep_milliseconds(std::uint32_t ms);

// The scheduling class of the whole process: high for the timed part of a
// measurement, normal otherwise, where normal is the class the process was
// started with. set_high_priority is false when no raise was permitted.
bool set_high_priority();
void set_normal_priority();

// One write call of count bytes to standard output; returns the count the
// system reports (0 when it reports none).
std::uint32_t write_standard_output(const char *bytes, std::uint32_t count);

// Progress notes for a person watching: standard error, and whether it is a
// terminal (a console on Windows).
bool standard_error_is_terminal();
void write_standard_error(const char *bytes, std::uint32_t count);

// The key wait. begin_key_wait prepares the console for reading single keys
// and returns false when no key can ever arrive, so that nobody waits for
// one; end_key_wait puts the console back exactly as it was.
bool begin_key_wait();
void discard_pending_input();
bool key_waiting();
int read_key();
void end_key_wait();

[[noreturn]] void exit_process();

// This machine's network name, cut to fit `size` bytes with its terminator;
// empty when the system gives none.
void host_name(char *buffer, std::uint32_t size);

} // namespace platform
