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

// The table's texts are strings of code points 0 to 255, one byte each.
std::string bytes_of(const std::string &utf8) {
    std::string bytes;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            bytes += static_cast<char>(lead);
        } else if ((lead & 0xE0) == 0xC0 && lead <= 0xC3 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
        } else {
            throw std::runtime_error("expectations: a text character above U+00FF");
        }
    }
    return bytes;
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
            EdgeCase c{bytes_of(row.at("text")), {}};
            for (const auto &[key, value] : row.items())
                if (key != "text") c.by_family[key] = hex_value(value);
            result.push_back(c);
        }
        return result;
    }();
    return cases;
}
