// The edge-case table: texts every routine is checked on before it is
// timed, with the value each family of routines gives for them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct EdgeCase {
    std::string text;                               // bytes; may hold zero bytes
    std::map<std::string, std::uint32_t> by_family; // the value each family gives
};

const std::vector<EdgeCase> &edge_cases();
