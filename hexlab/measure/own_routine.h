// Routines of the user's own, from files: a .asm that NASM assembles as a
// flat binary for the address it will run at, or a .bin taken as it is;
// each placed in code memory of its own with samplers of its own, checked
// before it is timed, then timed beside the contestants.
#pragma once

#include "hexlab/measure/code_memory.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/references.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/measure/timing_mode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// The largest file taken, and the largest routine its bytes may make.
constexpr std::size_t largest_routine_source = 1024 * 1024;
constexpr std::uint32_t largest_routine_binary = 16 * 1024;
// Where a routine's first byte goes: this far into a page, at the start of
// a 64-byte line, as the line+0 placement of a contestant's copy.
constexpr std::uint32_t routine_page_offset = 2048;

struct OwnRoutine {
    std::string name;
    std::string path;                 // as given on the command line
    std::string hash;                 // of the file's bytes: "fnv1a64:" and 16 hex digits
    std::string binary_hash;          // of the bytes it assembled to, likewise
    std::string family;               // arithmetic, nibble or table
    std::uint32_t entry_offset = 0;   // from the first byte of the binary
    std::uint32_t code_size = 0;      // from the entry
    bool size_to_label = false;       // to the label .end; else to the end of the binary
    std::uint32_t bytes_past_end = 0; // it may read after the byte that ends its reading
    std::vector<std::uint8_t> binary;
    const std::uint8_t *loaded = nullptr; // the binary's first byte in code memory
    LabRoutine lab{};                     // name, entry and samplers, for the rounds
    std::string latency_name;             // "NAME latency"
    LabRoutine latency_lab{};             // the same in the latency loop
    // What its check found; failure empty when it passed.
    std::string failure;
    std::uint64_t texts_checked = 0;
    double check_seconds = 0;

    Reference reference() const;
    bool wrong() const { return !failure.empty(); }
};

// A file that cannot be a routine, or NASM's refusal: the one line to show
// (NASM's own messages are on standard error already, escaped); exit code 2.
struct OwnRoutineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the run's interrupt handling is told while NASM runs, so that an
// interrupt ends NASM and removes its folder; none given: nothing is told.
struct InterruptCare {
    bool (*remove_on_interrupt)(const std::string &path) = nullptr;
    void (*forget_removal)(const std::string &path) = nullptr;
    void (*end_on_interrupt)(std::intptr_t child) = nullptr;
};

struct OwnRoutineFiles {
    const std::vector<std::string> &paths;
    const std::string &family; // for files that name none; may be empty
    const std::string &nasm;
    InterruptCare interrupts{};
    // Where to place them, as the run did for a launch; null: anywhere.
    const std::uint8_t *at = nullptr;
};

// NASM runs for at most this long, writes at most this much to each of
// its files, and takes at most this much memory.
constexpr std::uint32_t nasm_milliseconds = 10000;
constexpr std::uint64_t nasm_file_bytes = 4 * 1024 * 1024;
constexpr std::uint64_t nasm_memory_bytes = 1024ull * 1024 * 1024;
// NASM's messages shown, each line escaped after "nasm: ".
constexpr std::size_t nasm_lines_shown = 20;

class OwnRoutines {
  public:
    // Loads, assembles and places every file; throws OwnRoutineError, or
    // std::runtime_error when memory cannot be had.
    explicit OwnRoutines(const OwnRoutineFiles &files);
    std::span<OwnRoutine> routines() { return routines_; }
    std::span<const OwnRoutine> routines() const { return routines_; }
    // Where they are placed; null without routines.
    const std::uint8_t *code_address() const { return memory_ ? memory_->bytes() : nullptr; }

  private:
    std::optional<CodeMemory> memory_;
    std::vector<OwnRoutine> routines_;
};

// Each routine checked on the edge-case table, the run's texts, every text
// of one and two bytes and random texts from the seed, within about a
// second in all; its failure, texts and seconds filled in.
void check_own_routines(std::span<OwnRoutine> routines, const std::vector<std::string> &run_texts,
                        std::uint32_t seed);

// The verdicts of check_own_routines for the launches of the run: where the
// routines are placed (code_address) ("at:" and the address), then per routine its file's
// hash, the hash of the bytes it assembled to, and "=ok" or "=wrong".
std::vector<std::string> check_verdicts(std::span<const OwnRoutine> routines,
                                        const std::uint8_t *code_address);

// Where the run placed its routines, from its verdicts; null when they do
// not say.
const std::uint8_t *code_address_in(const std::vector<std::string> &verdicts);

// A launch's routines, placed at code_address, given the verdicts of the
// run's check. Placed where the run placed them, each must have assembled to the very bytes the run
// checked; placed elsewhere (those addresses taken in the launch), each is
// checked again on `texts` with `seed` and must get the run's verdict.
// Empty when they do, else the line.
std::string take_check_verdicts(std::span<OwnRoutine> routines, const std::uint8_t *code_address,
                                const std::vector<std::string> &verdicts,
                                const std::vector<std::string> &texts, std::uint32_t seed);

// The first of names that is neither one of lab_routines nor of routines;
// empty when there is none.
std::string name_not_timed(const std::vector<std::string> &names, std::span<const OwnRoutine> routines);

// Whether the run times the routine called name: one of hexlab's or of
// routines, and among those --only names when it names any.
bool timed_in_run(const std::string &name, const std::vector<std::string> &only,
                  std::span<const OwnRoutine> routines);

// The contestants' code, then that of the routines that passed their check.
std::vector<CodeToPlace> code_to_place(std::span<const OwnRoutine> routines);

// The bytes of each text, for the check.
std::vector<std::string> run_texts(const std::vector<LabText> &texts);

// The names --family and the files' family lines take.
const std::vector<std::string> &routine_families();

// A commented routine of the family that assembles and passes its check;
// empty for a family that is none.
std::string routine_template(const std::string &family);
