// What the check of a routine on a text found, and the word the result
// files give it.
#pragma once

#include <optional>
#include <string_view>

enum class Check {
    ok,       // the routine's value is its reference's
    wrong,    // another value, or a routine that failed its check before any call
    unchecked // a routine without a reference
};

inline const char *check_name(Check check) {
    switch (check) {
    case Check::ok:
        return "ok";
    case Check::wrong:
        return "wrong";
    case Check::unchecked:
        break;
    }
    return "unchecked";
}

// The check a result file's word names; none for any other word.
inline std::optional<Check> check_named(std::string_view name) {
    for (Check check : {Check::ok, Check::wrong, Check::unchecked})
        if (name == check_name(check)) return check;
    return std::nullopt;
}
