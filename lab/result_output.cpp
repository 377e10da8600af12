#include "lab/result_output.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

bool write_to_standard_output(const std::string &text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const std::uint32_t written = platform::write_standard_output(
            text.data() + done, static_cast<std::uint32_t>(text.size() - done));
        if (written == 0) return false;
        done += written;
    }
    return true;
}

bool write_result_file(const std::string &path, const std::string &text) {
    const std::string temporary = path + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary);
        if (!(file << text) || !file.flush()) {
            file.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::remove(temporary.c_str());
    return !error;
}
