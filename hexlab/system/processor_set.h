// Sets of processors as messages show them; the set this process may run on
// is platform::allowed_processors().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs of neighbours joined, e.g. "0-3, 8, 10-15"; "none" for an empty list.
// processors must be in ascending order.
std::string processor_list_text(const std::vector<std::uint32_t> &processors);
