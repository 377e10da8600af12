// Which code a result is of: a hash of a routine's bytes and where its
// entry sat, so that compare can tell an edit from a move.
#pragma once

#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/sampling.h"

#include <cstdint>
#include <span>
#include <string>

// "fnv1a64:" and 16 hex digits.
std::string bytes_hash(std::span<const std::uint8_t> bytes);

struct CodeIdentity {
    // Of the bytes from the entry to its return; a baseline's, to the next
    // baseline's entry.
    std::string hash;
    std::uint32_t code_size = 0; // 0 with no hash
    std::uint32_t page_offset = 0;
    std::uint32_t line_offset() const { return page_offset % 64; }
};

// The code at `entry` of `code_size` bytes (0: not known).
CodeIdentity code_identity(Contestant entry, std::uint32_t code_size);

// A routine of the lab (and its latency row): a contestant by the roster's
// code size, a routine of one's own by its own, a baseline to the next
// baseline's entry.
CodeIdentity code_identity(const LabRoutine &routine, std::span<const OwnRoutine> own_routines);
