#include "tests/expectations.h"

#include "reference/hex_text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

// The table's text, put here by the build.
extern const char expectations_json[];

namespace {

const nlohmann::json &table() {
    static const nlohmann::json parsed = nlohmann::json::parse(expectations_json);
    return parsed;
}

std::uint32_t hex_value(const nlohmann::json &value) {
    return static_cast<std::uint32_t>(std::stoul(value.get<std::string>(), nullptr, 16));
}

} // namespace

const std::vector<ContestantExpectation> &contestant_expectations() {
    static const std::vector<ContestantExpectation> rows = [] {
        std::vector<ContestantExpectation> result;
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

const std::vector<EdgeCase> &edge_cases() {
    static const std::vector<EdgeCase> cases = [] {
        std::vector<EdgeCase> result;
        for (const auto &row : table().at("edge_cases")) {
            EdgeCase c{bytes_of_code_points(row.at("text")), {}};
            for (const auto &[key, value] : row.items())
                if (key != "text") c.by_family[key] = hex_value(value);
            result.push_back(c);
        }
        return result;
    }();
    return cases;
}
