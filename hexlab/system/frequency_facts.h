// Whether the system may change the core's clock while hexlab runs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct FrequencyScaling {
    bool known = false;
    std::string governor;  // cpufreq's scaling governor, empty when not shown
    std::string boost;     // "on", "off", or empty when not shown
    bool can_move = false; // a governor other than performance, or boost on
    std::string text;      // as the header shows it
};

// A file's whole contents, none when it cannot be read.
using FileReader = std::function<std::optional<std::string>(const std::string &path)>;

// From Linux's sysfs, read through read_file: the processor's cpufreq
// governor, and the boost switch (cpufreq/boost, or intel_pstate/no_turbo).
FrequencyScaling read_frequency_scaling(const FileReader &read_file, std::uint32_t processor);

// The same for this system; "unknown" where it does not tell (Windows).
FrequencyScaling read_frequency_scaling(std::uint32_t processor);
