/*
 * Turns the embedded JSON table into a list of texts with each family's expected value, parsed on
 * the first call and shared by reference afterwards.
 */
#include "verification/edge_cases.h"

#include "reference/hex_text.h"

#include <nlohmann/json.hpp>

// The table's text, put here by the build from edge_cases.json.
extern const char edge_cases_json[];

namespace {

std::uint32_t hex_value(const nlohmann::json &value) {
    // Values are strings in base 16: "1F" gives 31, and a string without hex digits throws.
    return static_cast<std::uint32_t>(std::stoul(value.get<std::string>(), nullptr, 16));
}

} // namespace

const std::vector<EdgeCase> &edge_cases() {
    static const std::vector<EdgeCase> cases = [] {
        std::vector<EdgeCase> result;
        const nlohmann::json table = nlohmann::json::parse(edge_cases_json);
        for (const auto &row : table.at("edge_cases")) {
            EdgeCase c{bytes_of_code_points(row.at("text")), {}};
            for (const auto &[key, value] : row.items())
                if (key != "text") c.by_family[key] = hex_value(value);
            result.push_back(c);
        }
        return result;
    }();
    return cases;
}
