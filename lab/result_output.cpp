/*
 * Delivers finished text either to standard output, in a loop of partial writes, or to files
 * through a temporary name beside each path. The file route has two passes: the first writes and
 * flushes the temporaries, and no path is replaced until that pass has succeeded for all of them.
 */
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

namespace {

std::string temporary_of(const std::string &path) { return path + ".partial"; }

void remove_temporaries(const std::vector<ResultFile> &files, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index)
        std::remove(temporary_of(files[index].path).c_str());
}

} // namespace

bool write_result_files(const std::vector<ResultFile> &files, std::string &failed) {
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::ofstream file(temporary_of(files[index].path), std::ios::binary);
        // Flushing brings a full disk to light here, while no path has been replaced yet.
        if (!(file << files[index].text) || !file.flush()) {
            file.close();
            // The count takes in the file that just failed, whose temporary may be half written:
            // failing at index 2 removes 0, 1 and 2.
            remove_temporaries(files, index + 1);
            failed = files[index].path;
            return false;
        }
    }
    for (std::size_t index = 0; index < files.size(); ++index) {
        std::error_code error;
        std::filesystem::rename(temporary_of(files[index].path), files[index].path, error);
        if (error) {
            std::remove(temporary_of(files[index].path).c_str());
            failed = files[index].path;
            return false;
        }
    }
    return true;
}
