#include "hexlab/commands/standard_streams.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
bool open_if_closed(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
    const HANDLE null_device =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) SetStdHandle(which, null_device);
    return true;
}
#else
bool open_if_closed(int descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
    // The lowest free number: this one, as the lower ones are open by now.
    const int null_device = open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != descriptor) {
        dup2(null_device, descriptor);
        close(null_device);
    }
    return true;
}
#endif

} // namespace

ClosedStreams open_closed_standard_streams() {
    ClosedStreams closed;
#ifdef _WIN32
    open_if_closed(STD_INPUT_HANDLE);
    closed.output = open_if_closed(STD_OUTPUT_HANDLE);
    open_if_closed(STD_ERROR_HANDLE);
#else
    open_if_closed(STDIN_FILENO);
    closed.output = open_if_closed(STDOUT_FILENO);
    open_if_closed(STDERR_FILENO);
#endif
    return closed;
}

bool write_all_to_standard_output(const std::string &text) {
    for (std::size_t done = 0; done < text.size();) {
        const std::uint32_t written = platform::write_standard_output(
            text.data() + done,
            static_cast<std::uint32_t>(std::min<std::size_t>(text.size() - done, 1u << 20)));
        if (written == 0) return false;
        done += written;
    }
    return true;
}

void write_error_line(const std::string &message) {
    std::string line = message;
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += "\n";
    platform::write_standard_error(line.data(), static_cast<std::uint32_t>(line.size()));
}
