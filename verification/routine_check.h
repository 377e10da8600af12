// Checking a routine that nothing vouches for, before it is timed: a
// routine of the user's own. The same checks as a contestant's, each call
// through the checked call at the guard page, with its faults, reads past
// its text and a runaway loop caught and described instead of ending the
// process.
#pragma once

#include "contestants/contestants.h"
#include "reference/models.h"

#include <cstdint>
#include <string>
#include <vector>

struct RoutineUnderCheck {
    Contestant entry;
    std::uintptr_t code_start; // its bytes, for where a fault lies
    std::uintptr_t code_end;
    FamilyModel model;
    std::uint32_t bytes_past_end; // it may read after the byte that ends its reading
};

struct RoutineCheck {
    std::string failure; // the first check it failed, with the text; empty when none
    std::uint64_t texts = 0;
    double seconds = 0;
};

// A call still running after this long is a runaway.
constexpr std::uint32_t call_time_limit_milliseconds = 100;

// The given texts, every text of one and of two bytes, then random texts
// from the seed until random_seconds have passed; stops at the first failure.
RoutineCheck check_routine(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                           std::uint32_t seed, double random_seconds);

// check_routine, for a caller that holds the CallTimeLimit itself.
RoutineCheck check_within_limit(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                std::uint32_t seed, double random_seconds);

// check_routine where no system call the routine makes can reach this
// process: on Linux in a child process that every system call stops, the
// verdict handed back through memory it shares with this one; the call
// that tried is WRONG with the call's number and place, and a child that
// ends without a verdict or runs past its time makes the routine WRONG too.
// On Windows, where no such filter exists, a routine holding the bytes of
// a system call instruction is WRONG before it runs, and the rest is
// checked here (the README says what that leaves open).
RoutineCheck check_routine_contained(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                     std::uint32_t seed, double random_seconds);

// Where an instruction lies: "entry+0x1C" within the code, else its address.
std::string instruction_place(const RoutineUnderCheck &routine, std::uintptr_t instruction);
