#include "hexlab/commands/compare_command.h"
#include "hexlab/commands/merge_command.h"
#include "hexlab/commands/options.h"
#include "hexlab/commands/run_command.h"
#include "hexlab/commands/standard_streams.h"
#include "platform/command_line.h"
#include "platform/platform.h"

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

CommandResult dispatch(const ParsedCommandLine &parsed, bool output_closed, const char *executable) {
    if (parsed.exit_code == 0)
        return !output_closed && write_all_to_standard_output(parsed.message)
                   ? finished()
                   : fail(1, "writing the help to standard output failed");
    if (parsed.exit_code > 0) return fail(parsed.exit_code, parsed.message);
    if (output_closed && parsed.command != Command::run)
        return fail(1, "standard output is closed: the " +
                           std::string(parsed.command == Command::compare ? "comparison" : "merged table") +
                           " would be lost");
    switch (parsed.command) {
    case Command::compare:
        return compare_command(parsed.compare);
    case Command::merge:
        return merge_command(parsed.merge);
    case Command::run:
        break;
    }
    return run_command(parsed.options, output_closed, executable);
}

// Out of memory, the staged result files go as the stack unwinds: no file
// is left behind or replaced. (During a run, interrupt.h's handler ends it
// first, wherever memory runs out.)
CommandResult dispatch_within_memory(const ParsedCommandLine &parsed, bool output_closed,
                                     const char *executable) {
    try {
        return dispatch(parsed, output_closed, executable);
    } catch (const std::bad_alloc &) {
        return fail(1, "out of memory");
    } catch (const std::length_error &) {
        return fail(1, "out of memory: a result larger than this process can hold");
    }
}

// --text gives characters, timed as their UTF-8 bytes: on Windows the C
// runtime's argv has them in the system's code page ("Ä" as C4, "漢" as "?"),
// which differ from the UTF-8 the system holds. Such a text is refused
// rather than timed as other bytes than on Linux; --text-bytes gives any.
// Empty when every --text is its UTF-8 bytes.
std::string text_not_in_utf8(int argc, char **argv) {
    const std::vector<std::string> utf8 = platform::utf8_arguments(argc, argv);
    for (int i = 1; i < argc && utf8.size() == static_cast<std::size_t>(argc); ++i) {
        const std::string_view argument(argv[i]);
        if ((argument.starts_with("--text=") || std::string_view(argv[i - 1]) == "--text") &&
            argument != utf8[i])
            return "--text: characters beyond ASCII, which this system gives the program in its code page, "
                   "not "
                   "as UTF-8; give their bytes with --text-bytes";
    }
    return "";
}

} // namespace

int main(int argc, char **argv) {
    // Before any file is opened, so that none takes the number of a closed one.
    const ClosedStreams closed = open_closed_standard_streams();
    platform::prepare_process();
    if (const std::string refusal = text_not_in_utf8(argc, argv); !refusal.empty()) {
        write_error_line("hexlab: " + refusal);
        return 2;
    }
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    const CommandResult result = dispatch_within_memory(parsed, closed.output, argv[0]);
    if (!result.error.empty()) write_error_line(command_name(parsed.command) + ": " + result.error);
    return result.exit_code;
}
