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
std::uint32_t calls_for_ticks(Sampler sampler, const char *text, double target_ticks);
