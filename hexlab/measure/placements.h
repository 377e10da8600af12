// Copies of the contestants' machine code at chosen addresses, each with
// samplers of its own, so that a figure need not depend on where the linker
// happened to put a routine.
#pragma once

#include "hexlab/measure/code_memory.h"
#include "hexlab/measure/sampling.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

constexpr std::uint32_t placement_page = 4096;

// Where a copy's entry goes, as its distance from a page boundary (negative:
// before it), from the entry's address modulo 16 as built and the code size.
// Every placement keeps that phase, so the loop heads stay on their 16-byte
// boundaries and only the position within lines and pages changes.
struct Placement {
    const char *name;
    std::int32_t (*entry_from_page)(std::uint32_t phase, std::uint32_t code_size);
};

// line+0, line+16, line+32, line+48: the entry's 16 bytes at that offset of
// a 64-byte line, far from a page boundary; page-split: the first 16-byte
// step past the middle of the code on a page boundary, which puts it inside
// the loop of a looping contestant.
std::span<const Placement> placements();

// Where a routine's code is timed from. built: where the linker put it.
// drawn: each round at one of its copies at line+0, +16, +32 and +48 (the
// first drawn_placements rows of placements()), the same for every routine
// in the round, so that its figure averages over the code's offset in its
// line in place of keeping one the build happened to give it.
enum class CodeAt { built, drawn };
constexpr std::size_t drawn_placements = 4;

// Machine code to copy: a routine of lab_routines (its row), and its bytes.
struct CodeToPlace {
    std::size_t routine;
    Contestant entry;
    std::uint32_t code_size; // entry to the end of the instruction that returns
    // In place of the row: a routine that is none of lab_routines (one of
    // the user's own).
    const LabRoutine *original = nullptr;
};

// The roster's contestants: the lab's routines whose code size it knows.
std::vector<CodeToPlace> contestant_code();

struct PlacedCopy {
    std::size_t routine;   // row in lab_routines
    std::size_t placement; // row in placements()
    LabRoutine copy;       // the copy, with samplers that call it directly
    std::uint32_t page_offset;
    const LabRoutine *original = nullptr; // when not the routine's row
};

// The sampler template's bytes at to, its call patched to reach target.
Sampler copy_sampler(const SamplerTemplate &sampler, std::uint8_t *to, const std::uint8_t *target);

// The entry's address modulo the page: where a routine sits.
std::uint32_t page_offset_of(Contestant routine);

// Every code at every placement, in memory of its own that is executable
// and not writable while it lives, and unmapped when it goes.
class PlacedCopies {
  public:
    // Throws std::runtime_error when memory cannot be had.
    explicit PlacedCopies(const std::vector<CodeToPlace> &code);
    std::span<const PlacedCopy> copies() const { return copies_; }
    const std::uint8_t *memory() const { return memory_.bytes(); }
    std::size_t memory_size() const { return memory_.size(); }

  private:
    CodeMemory memory_;
    std::vector<PlacedCopy> copies_;
};

// The check a copy passes on a text before it is timed: through the checked
// call, it must return expected and keep every promise of the calling
// convention. Empty when it did, else what went wrong.
std::string copy_failure(Contestant copy, const char *text, std::uint32_t expected);
