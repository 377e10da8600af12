// The processors the system lets this process run on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Lowest first; empty when the system does not say.
std::vector<std::uint32_t> allowed_processors();

// Runs of neighbours joined, e.g. "0-3, 8, 10-15"; "none" for an empty list.
// processors must be in ascending order.
std::string processor_list_text(const std::vector<std::uint32_t> &processors);
