// Checking every routine on every text, then timing them round by round.
#pragma once

#include "lab/references.h"
#include "lab/sampling.h"
#include "lab/texts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct MeasurementPlan {
    const std::vector<LabText> &texts;
    const TextStore &store;
    std::uint32_t samples; // kept rounds; 0: as many as `seconds` allows
    std::uint32_t warmup_rounds;
    std::uint32_t calls; // per sample; 0: chosen per routine and text by a pilot
    std::uint32_t seed;
    bool use_rdtscp;
    double seconds = 0;             // time budget of the kept rounds when samples is 0
    double sample_microseconds = 0; // what one sample should last when calls is 0
};

// One routine on one text.
struct Cell {
    std::uint32_t value = 0;               // what the routine returned
    std::optional<std::uint32_t> expected; // its reference's value; none without one
    std::vector<std::uint64_t> ticks;      // kept samples in round order; none when wrong
    std::uint32_t calls = 0;               // per sample
    bool wrong() const { return expected && *expected != value; }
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
    std::vector<std::vector<std::uint64_t>> null_ticks; // [text][kept round], of null_calls[text] calls
    std::vector<std::uint32_t> null_calls;              // per text: the most calls of any of its cells
    // Where a text's cells differ in calls, the null routine is also timed
    // with the fewest, and its cost for any count in between is the line
    // through the two medians; empty rows otherwise.
    std::vector<std::vector<std::uint64_t>> null_short_ticks; // [text][kept round]
    std::vector<std::uint32_t> null_short_calls;              // per text
    std::vector<ChainSample> chain;                           // per kept round
    std::uint32_t short_chain_adds = 0;
    std::uint32_t long_chain_adds = 0;
    std::vector<ChainSample> wide_adds; // the second probe, per kept round
    std::uint32_t short_wide_adds = 0;
    std::uint32_t long_wide_adds = 0;
    double ticks_per_microsecond = 0; // from the pilot, 0 when calls were given
    double seconds = 0;               // that the kept rounds took
};

// Called after each round with the rounds done and the rounds in all.
using Progress = std::function<void(std::uint32_t done, std::uint32_t rounds)>;

Measurement measure(const MeasurementPlan &plan, const Progress &progress);
