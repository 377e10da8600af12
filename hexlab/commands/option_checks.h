// Checks on option values that every command shares.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

// Refuses an empty value ("an empty path", with `what` "path"): CLI11 takes
// --html "" as given, and the command would go on as if it had not been.
inline CLI::Validator not_empty(const std::string &what) {
    return CLI::Validator(
        [what](std::string &value) { return value.empty() ? "an empty " + what : std::string(); }, "",
        "not empty");
}
