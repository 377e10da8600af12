// Ctrl-C and termination during a run: the user's files stay as they were.
#pragma once

#include <cstdint>
#include <string>

// From now on every signal that would end the process (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, ...; on Windows Ctrl-C, Ctrl-Break and closing
// the console) ends the run at once: the progress line is ended when one is
// shown, one line says the run was interrupted and that no result file was
// written, the files named to remove_on_interrupt are removed, and the exit
// code is 128 + the signal (130 for Ctrl-C). A signal that was ignored when
// the program started stays ignored. Running out of memory ends the run the
// same way, with "out of memory" and code 1.
void handle_interrupts(bool progress_shown);

// A file (or a folder, once its files are gone) of this run to remove on an
// interrupt, its path copied in; false
// when it does not fit: longer than 4095 bytes, or 16 files held already.
bool remove_on_interrupt(const std::string &path);
void forget_removals();

// The results are being put in place: an interrupt from now on waits until
// the process ends, so that no result file is left half replaced.
void hold_interrupts();

// A file given to remove_on_interrupt that is gone by now.
void forget_removal(const std::string &path);

// The launch running now, ended and waited for on an interrupt; 0: none.
void end_on_interrupt(std::intptr_t child);
