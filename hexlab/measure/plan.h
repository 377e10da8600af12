// The pilot that sizes each sample before the rounds start.
#pragma once

#include "hexlab/measure/sampling.h"

#include <cstdint>

// What one sample lasts by default. Long enough that the barriers around a
// sample (CPUID traps to the hypervisor, thousands of ticks) are a small,
// steady share of it; short enough that most samples fall between two timer
// interrupts (every 1 to 4 ms), each a costly exit on a virtual machine, so
// that a hit sample stands out from the rest and can be left out instead of
// lifting the median. See the README for the pilot measurements behind it.
constexpr double default_sample_microseconds = 50;

// Calls per sample that make sampler's stretch with text last about
// target_ticks: the cost per call from two short pilot stretches, the
// quickest of a few each, so that a disturbed pilot errs towards more calls.
std::uint32_t calls_for_ticks(Sampler sampler, const char *text, double target_ticks);
