// What the system tells of the machine it runs on, beyond CPUID.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The processors the system lets this process run on, lowest first; empty
// when the system does not say.
std::vector<std::uint32_t> allowed_processors();

// Where the system shows the core clock's scaling in files (Linux's sysfs),
// nullptr; else why it is unknown, as the header says it.
const char *clock_scaling_unknown_reason();

// Processor time so far, in seconds: the busy time of every processor of
// the machine summed, and this process's own; none where the system does
// not say. Their growth over a stretch, against the clock's, is the work
// others did beside this process.
struct ProcessorTime {
    double machine_busy_seconds = 0;
    double process_seconds = 0;
};
std::optional<ProcessorTime> processor_time();

// The processors the machine has online; 0 when the system does not say.
std::uint32_t online_processors();

} // namespace platform
