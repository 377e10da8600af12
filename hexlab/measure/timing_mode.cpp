/*
 * Tells latency rows from throughput rows by the suffix of the name alone.
 */
#include "hexlab/measure/timing_mode.h"

bool is_latency_row(std::string_view row_name) { return row_name.ends_with(latency_suffix); }

std::string_view routine_of_row(std::string_view row_name) {
    // The result is a view into the caller's characters and must not outlive them.
    return is_latency_row(row_name) ? row_name.substr(0, row_name.size() - latency_suffix.size()) : row_name;
}

bool mode_times(TimingMode mode, std::string_view row_name) {
    if (mode == TimingMode::both) return true;
    // True when both sides agree: a latency row in latency mode, or any other row in throughput
    // mode.
    return is_latency_row(row_name) == (mode == TimingMode::latency);
}

const char *timing_mode_name(TimingMode mode) {
    switch (mode) {
    case TimingMode::throughput:
        return "throughput";
    case TimingMode::latency:
        return "latency";
    case TimingMode::both:
        return "both";
    }
    return "throughput";
}
