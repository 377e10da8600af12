// What the system tells of the machine it runs on, beyond CPUID.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The processors the system lets this process run on, lowest first; empty
// when the system does not say.
std::vector<std::uint32_t> allowed_processors();

// Where the system shows the core clock's scaling in files (Linux's sysfs),
// nullptr; else why it is unknown, as the header says it.
const char *clock_scaling_unknown_reason();

} // namespace platform
