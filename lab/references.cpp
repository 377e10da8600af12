#include "lab/references.h"

namespace {

struct Member {
    std::string_view name;
    Family family;
};

constexpr Member members[] = {
    {"v_htodw", Family::varno},   {"p_htodw", Family::varno},
    {"cpp_loop", Family::varno},  {"Tehex2dw", Family::tesk},
    {"mrvhtodw0", Family::table}, {"mrvhtodw1", Family::table},
    {"mrvhtodw2", Family::table}, {"mrvhtodw3", Family::table},
    {"mrvhtodw4", Family::table}, {"cpp_from_chars", Family::from_chars},
};

// 0 to 15 for a hex digit, -1 for anything else.
int hex_digit(unsigned char code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return -1;
}

std::uint32_t varno(const unsigned char *text) {
    std::uint32_t value = 0;
    for (; *text != 0 && *text != ' '; ++text) {
        const unsigned masked = *text & 0xDFu;
        value = value * 16 + (masked >= 0x40 ? masked - 55 : masked - 16);
    }
    return value;
}

std::uint32_t tesk(const unsigned char *text) {
    std::uint32_t value = 0;
    for (; *text != 0; ++text)
        value = value * 16 + (*text & 0x0Fu) + 9 * (*text >> 6);
    return value;
}

std::uint32_t table(const unsigned char *text) {
    std::uint32_t value = 0;
    for (int digits = 0; digits < 8 && hex_digit(text[digits]) >= 0; ++digits)
        value = value * 16 + static_cast<std::uint32_t>(hex_digit(text[digits]));
    return value;
}

std::uint32_t from_chars(const unsigned char *text) {
    std::uint64_t value = 0;
    for (; hex_digit(*text) >= 0; ++text) {
        value = value * 16 + static_cast<std::uint64_t>(hex_digit(*text));
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

const char *family_name(Family family) {
    switch (family) {
    case Family::varno:
        return "varno";
    case Family::tesk:
        return "tesk";
    case Family::table:
        return "table";
    case Family::from_chars:
        return "from_chars";
    }
    return "?";
}

std::optional<Family> family_of(std::string_view routine_name) {
    for (const auto &member : members)
        if (member.name == routine_name) return member.family;
    return std::nullopt;
}

std::uint32_t reference_value(Family family, const char *text) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    switch (family) {
    case Family::varno:
        return varno(bytes);
    case Family::tesk:
        return tesk(bytes);
    case Family::table:
        return table(bytes);
    case Family::from_chars:
        return from_chars(bytes);
    }
    return 0;
}
