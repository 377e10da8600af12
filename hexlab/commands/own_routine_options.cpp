/*
 * Registers four command-line options on a CLI11 app, each with a callback that stores the parsed
 * value in the caller's Options or template string. Registration itself sets nothing; the
 * callbacks hold references, so both objects must outlive the parsing of the app.
 */
#include "hexlab/commands/own_routine_options.h"
#include "hexlab/commands/option_checks.h"

#include "hexlab/measure/own_routine.h"

#include <algorithm>

namespace {

// Two options share this check of a family name. The lambda outlives this call, so it copies the
// option's name but refers to the caller's string, which stays unchanged when the text is refused.
CLI::Option *add_family(CLI::App &app, const std::string &name, std::string &value, const std::string &help) {
    const auto read = [name, &value](const std::string &text) {
        const auto &families = routine_families();
        if (std::find(families.begin(), families.end(), text) == families.end())
            throw CLI::ValidationError(name, "\"" + text + "\" is not one of arithmetic|nibble|table");
        value = text;
    };
    return app.add_option_function<std::string>(name, read, help)->type_name("arithmetic|nibble|table");
}

} // namespace

void add_own_routine_options(CLI::App &app, Options &options, std::string &template_family) {
    // Each --routine takes one value, so a word after FILE is not swallowed as another path. CLI11
    // hands over the collected paths together, hence the assignment.
    app.add_option_function<std::vector<std::string>>(
           "--routine", [&options](const std::vector<std::string> &paths) { options.routine_files = paths; },
           "also verify and time a routine of your own: FILE.asm (assembled by NASM) or FILE.bin; "
           "repeatable")
        ->check(not_empty("path"))
        ->type_name("FILE")
        ->allow_extra_args(false);
    add_family(app, "--family", options.routine_family,
               "the family of every --routine whose file names none");
    app.add_option_function<std::string>(
           "--nasm", [&options](const std::string &path) { options.nasm = path; },
           "the NASM that assembles a --routine FILE.asm (default: nasm on PATH)")
        ->check(not_empty("path"))
        ->type_name("PATH");
    add_family(app, "--routine-template", template_family,
               "print a commented routine of the family that assembles and passes, and exit");
}
