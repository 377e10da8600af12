/*
 * Parses the JSON table linked into the program and serves its contestant rows. Each step is done
 * once, on first use, and later calls share the result, so pointers from expectation_of stay valid
 * while the static rows live.
 */
#include "tests/expectations.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

// The table's text, put here by the build.
extern const char expectations_json[];

namespace {

const nlohmann::json &table() {
    static const nlohmann::json parsed = nlohmann::json::parse(expectations_json);
    return parsed;
}

} // namespace

const std::vector<ContestantExpectation> &contestant_expectations() {
    static const std::vector<ContestantExpectation> rows = [] {
        std::vector<ContestantExpectation> result;
        // A missing key makes at throw, so an incomplete row is not filled with defaults.
        for (const auto &row : table().at("contestants"))
            result.push_back({row.at("name"), row.at("code_size"), row.at("layout"), row.at("aligned_16"),
                              row.at("bytes_past_end"), row.at("instructions")});
        return result;
    }();
    return rows;
}

const ContestantExpectation *expectation_of(std::string_view name) {
    for (const auto &row : contestant_expectations())
        if (row.name == name) return &row;
    return nullptr;
}
