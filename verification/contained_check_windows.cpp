// A routine's check on Windows. No filter of system calls exists there, and
// under Wine int 0x80 and sysenter reach the Linux kernel unseen by any
// handler: a routine that holds the bytes of a system call instruction is
// WRONG without being called; the rest is checked in this process.
#include "verification/routine_check.h"

#include <cstdio>

namespace {

struct SystemCallBytes {
    unsigned char first, second;
    const char *name;
};

constexpr SystemCallBytes system_call_bytes[] = {
    {0xCD, 0x80, "int 0x80"}, {0xCD, 0x2E, "int 0x2e"}, {0x0F, 0x34, "sysenter"}, {0x0F, 0x05, "syscall"}};

// The first place in the routine's bytes that reads as a system call
// instruction; empty when none does.
std::string system_call_in(const RoutineUnderCheck &routine) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(routine.code_start);
    const std::uintptr_t size = routine.code_end - routine.code_start;
    for (std::uintptr_t at = 0; at + 1 < size; ++at)
        for (const SystemCallBytes &call : system_call_bytes)
            if (bytes[at] == call.first && bytes[at + 1] == call.second)
                return std::string("holds the bytes of a system call instruction (") + call.name + ") at " +
                       instruction_place(routine, routine.code_start + at) +
                       ", which the Windows build cannot contain; not run";
    return "";
}

} // namespace

RoutineCheck check_routine_contained(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                     std::uint32_t seed, double random_seconds) {
    RoutineCheck check;
    check.failure = system_call_in(routine);
    if (!check.failure.empty()) return check;
    return check_routine(routine, texts, seed, random_seconds);
}
