// Ctrl-C and termination: every signal that would end the process from
// outside on POSIX (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ...); Ctrl-C,
// Ctrl-Break and closing the console on Windows.
#pragma once

namespace platform {

// Calls ending, which must not return, with the exit code the shells give a
// process ended by the interrupt (128 + the signal: 130 for Ctrl-C). It runs
// in a signal handler or on a console thread of its own: it may call only
// the functions below and write_standard_error. An interrupt ignored when
// the program started stays ignored.
void on_interrupt(void (*ending)(int exit_code));

// From now on an interrupt waits until the process ends.
void hold_interrupts();

// An interrupt meanwhile waits until resume_interrupts, so that the step in
// between (a child started and made known to the ending) is done whole.
void pause_interrupts();
void resume_interrupts();

// For the interrupt's ending: removes a file or an empty folder, ends the
// process at once.
void remove_file_now(const char *path);
[[noreturn]] void end_process_now(int exit_code);

} // namespace platform
