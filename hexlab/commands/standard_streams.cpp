#include "hexlab/commands/standard_streams.h"
#include "hexlab/text/safe_text.h"
#include "platform/files.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>

ClosedStreams open_closed_standard_streams() {
    ClosedStreams closed;
    platform::open_if_closed(platform::StandardStream::input);
    closed.output = platform::open_if_closed(platform::StandardStream::output);
    platform::open_if_closed(platform::StandardStream::error);
    return closed;
}

bool write_all_to_standard_output(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        // At most 1 MiB a write, so the cast to 32 bits loses nothing; 2,500,000 bytes take at
        // least three.
        const std::uint32_t written = platform::write_standard_output(
            text.data() + done,
            static_cast<std::uint32_t>(std::min<std::size_t>(text.size() - done, 1u << 20)));
        // Nothing written counts as failure; going on would repeat the same write forever.
        if (written == 0) return false;
        done += written;
    }
    return true;
}

void write_error_line(const std::string &message) {
    std::string line = message;
    // Done before without_controls, and the closing newline added after it, so neither depends on
    // how it treats line breaks.
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line = without_controls(line) + "\n";
    platform::write_standard_error(line.data(), static_cast<std::uint32_t>(line.size()));
}
