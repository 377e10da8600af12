// Fresh processes of this program's own executable, for measurements that
// must each have an address space of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct Child {
    std::intptr_t handle = 0; // the process id on POSIX, its handle on Windows; 0: none
};

// Starts this program's own executable with `arguments` (after the program
// name), standard input and output on the null device and standard error
// into the file at error_path. False, with the reason in `error`, when it
// could not be started.
bool start_own_executable(const std::vector<std::string> &arguments, const std::string &error_path,
                          Child &child, std::string &error);

// Returns once the child has ended, leaving it to collect.
void wait_for_end(const Child &child);

// An ended child's exit code, or 128 + the signal that ended it; the child
// is gone afterwards.
int collect_child(Child &child);

// Ends the child at once and waits for it. Safe in a signal handler (POSIX)
// and on the console's handler thread (Windows).
void end_child(std::intptr_t handle);

} // namespace platform
