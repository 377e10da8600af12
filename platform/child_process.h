// Fresh processes of this program's own executable, for measurements that
// must each have an address space of their own; and another program run to
// its end, as the assembler of a routine of the user's own.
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
// into the existing file at error_path. False, with the reason in `error`,
// when it could not be started. On Windows the child is in a job that ends
// it when this process ends, however it ends; on Linux the child asks for
// that itself (end_with_parent).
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

// What another program may do while it runs, and where its messages go.
struct ProgramLimits {
    std::string error_path;                   // its standard error into this file
    std::uint32_t milliseconds = 0;           // ended once it runs this long; 0: no limit
    std::uint64_t file_bytes = 0;             // the most it may write to one file; 0: no limit
    std::uint64_t memory_bytes = 0;           // its address space at most; 0: no limit
    void (*started)(std::intptr_t) = nullptr; // told the child (with interrupts held), and 0 once it ended
};

enum class ProgramEnd { exited, not_started, ran_too_long, wrote_too_much, signalled };

struct ProgramResult {
    ProgramEnd end = ProgramEnd::not_started;
    int code = 0; // its exit code, or the signal that ended it
};

// Runs arguments[0] (looked up on PATH when it holds no directory) with the
// rest as its arguments, standard input on the null device, its standard
// output into the file output_path, within the limits. On Windows no file
// limit holds: the caller measures the files before it reads them.
ProgramResult run_program(const std::vector<std::string> &arguments, const std::string &output_path,
                          const ProgramLimits &limits);

// Called in a child of start_own_executable: it is ended when the process
// parent_id, its parent, ends. False when that parent has ended already.
bool end_with_parent(long parent_id);

// A folder made fresh in `parent`, its name `prefix` and a few random
// characters, that only this user may enter (0700 on POSIX; on Windows the
// temporary folder's own protection); empty, with errno set, when none can
// be made.
std::string make_private_folder(const std::string &parent, const std::string &prefix);

// Whether path is a folder itself (not a link to one) of this user's.
bool own_folder(const std::string &path);

// A lock that lasts as long as this process holds it, or as long as the
// process lives: the file at path, made new. 0 when it cannot be made.
std::intptr_t hold_lock_file(const std::string &path);
void release_lock_file(std::intptr_t lock);

// Whether a process holds the lock file at path now; false when its holder
// has ended (or there is no such file).
bool lock_file_held(const std::string &path);

// Sets a variable of this process's environment, which its children
// inherit; an empty value removes it.
void set_environment(const std::string &name, const std::string &value);

// The name of the exception (access violation, breakpoint, ...) that a
// Windows exit code stands for; empty for any other code, and on POSIX.
std::string exception_name(int exit_code);

} // namespace platform
