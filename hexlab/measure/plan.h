// The pilot that sizes each sample before the rounds start.
#pragma once

#include "hexlab/measure/sampling.h"

#include <cstddef>
#include <cstdint>

// What one sample lasts by default. Long enough that the barriers around a
// sample (CPUID traps to the hypervisor, thousands of ticks) are a small,
// steady share of it; short enough that most samples fall between two timer
// interrupts (every 1 to 4 ms), each a costly exit on a virtual machine, so
// that a hit sample stands out from the rest and can be left out instead of
// lifting the median. See the README for the pilot measurements behind it.
constexpr double default_sample_microseconds = 50;

// What a run may keep, so that it fits with every result file in a 32-bit
// process on both systems: at most this many samples in all, a sample on a
// text longer than sample_text_unit bytes counting once per such unit, as
// the CSV and Google Benchmark's JSON write each sample with its text.
// 1 650 000 samples of the default texts with every file took 2.1 GB at the
// peak (Google Benchmark's JSON about 700 bytes a sample), 1 000 000 took
// 0.96 GB (1.4 GB under Wine), within even a 2 GB process. Texts are at
// most longest_text bytes.
constexpr std::uint64_t most_samples = 1000000;
constexpr std::size_t sample_text_unit = 32;
constexpr std::size_t longest_text = 4096;

// What one sample on a text of that length counts for.
std::uint64_t sample_units(std::size_t text_length);

// The most rounds a run may take when each takes units_per_round.
std::uint32_t most_rounds(std::uint64_t units_per_round);

// Calls per sample that make sampler's stretch with text last about
// target_ticks: the cost per call from two short pilot stretches, the
// quickest of a few each, so that a disturbed pilot errs towards more calls.
// For cells whose instructions were not counted.
std::uint32_t calls_for_ticks(Sampler sampler, const char *text, double target_ticks);

// Calls per sample from the instructions one call runs, so that every run
// of the same code on the same text takes the same calls. A sample's figure
// carries the routine's own start-up (its predictors retrained after the
// round's other routines ran, a few thousand cycles) spread over its calls;
// calls sized by a pilot's timing, which the host's state moved by half from
// run to run, moved the figures with them (5-20 % on texts of 1 to 7 digits).
// Sized at a nominal rate, with the timing loop's own share of a call as
// instructions, fitted to the pilot's choices on a Zen 3 (810 cells of six
// default runs: the pilot chose 0.99 times these calls at the median, 80 %
// of cells within 0.77 to 1.39 times), so samples last about as long.
constexpr double nominal_instructions_per_microsecond = 7880;
constexpr double loop_instructions_per_call = 7;
// The latency loop's chain of five imul and a lea (16 cycles a call) as
// instructions at that rate: its samples last about as long.
constexpr double latency_loop_instructions_per_call = 50;
std::uint32_t calls_for_instructions(std::uint32_t instructions, double sample_microseconds,
                                     bool latency_loop = false);
