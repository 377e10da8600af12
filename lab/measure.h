// Checking every routine on every text, then timing them round by round.
#pragma once

#include "lab/placements.h"
#include "lab/references.h"
#include "lab/sampling.h"
#include "lab/texts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct MeasurementPlan {
    const std::vector<LabText> &texts;
    const TextStore &store;
    std::uint32_t samples;
    std::uint32_t warmup_rounds;
    std::uint32_t calls;
    std::uint32_t seed;
    bool use_rdtscp;
    const std::vector<std::string> &only; // routine names; empty: every routine
    // Checked against the references, then timed in the same rounds.
    std::span<const PlacedCopy> copies = {};
};

// One routine on one text.
struct Cell {
    std::uint32_t value = 0;               // what the routine returned
    std::optional<std::uint32_t> expected; // its reference's value; none without one
    std::vector<std::uint64_t> ticks;      // kept samples in round order; none when wrong
    bool wrong() const { return expected && *expected != value; }
};

// One placed copy on one text.
struct PlacedCell {
    std::string failure;              // why the copy failed its check; empty when it passed
    std::vector<std::uint64_t> ticks; // kept samples in round order; none when it failed
    bool wrong() const { return !failure.empty(); }
};

// One round's calibration: ticks of a short and of a long addition chain.
struct ChainSample {
    std::uint64_t short_ticks;
    std::uint64_t long_ticks;
};

struct Measurement {
    std::vector<const LabRoutine *> routines;
    std::vector<std::optional<Reference>> references;   // per routine
    std::vector<std::vector<Cell>> cells;               // [routine][text]
    std::vector<std::vector<std::uint64_t>> null_ticks; // [text][kept round]
    std::vector<ChainSample> chain;                     // per kept round
    std::uint32_t short_chain_adds = 0;
    std::uint32_t long_chain_adds = 0;
    std::vector<PlacedCopy> copies;                    // as the plan gave them
    std::vector<std::vector<PlacedCell>> placed_cells; // [copy][text]
};

// Called after each round with the rounds done and the rounds in all.
using Progress = std::function<void(std::uint32_t done, std::uint32_t rounds)>;

Measurement measure(const MeasurementPlan &plan, const Progress &progress);
