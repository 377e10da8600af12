// What each contestant must be, from tests/expectations.json: the oracle the
// tests hold the code to, kept apart from the roster and the routines.
#pragma once

#include "verification/edge_cases.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ContestantExpectation {
    std::string name;
    std::uint32_t code_size;
    std::map<std::string, std::uint32_t> layout; // CodeLayout fields that apply, by name
    std::string aligned_16;                      // "entry" or "loop head"
    std::uint32_t bytes_past_end;                // read after the byte that ends the text
    std::vector<std::uint32_t> instructions;     // executed, by characters folded
};

const std::vector<ContestantExpectation> &contestant_expectations();

// The expectation of the contestant called name, or nullptr.
const ContestantExpectation *expectation_of(std::string_view name);
