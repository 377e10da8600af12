// Throughput or latency: which loop times a routine. Each routine the lab
// times as built has a row of each (sampling.asm); the latency row is
// named "NAME latency" and calls the same routine.
#pragma once

#include <string>
#include <string_view>

enum class TimingMode { throughput, latency, both };

constexpr std::string_view latency_suffix = " latency";
// The latency loop's own cost, taken off every latency row.
constexpr std::string_view latency_null_row = "null_routine latency";

bool is_latency_row(std::string_view row_name);
// NAME of "NAME latency"; the name itself otherwise.
std::string_view routine_of_row(std::string_view row_name);
// Whether a run in `mode` times the row.
bool mode_times(TimingMode mode, std::string_view row_name);
const char *timing_mode_name(TimingMode mode);
