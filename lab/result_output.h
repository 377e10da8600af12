// Writing a finished result where the user asked for it.
#pragma once

#include <string>
#include <vector>

// All of text to standard output, over as many writes as the system needs;
// false when a write takes nothing.
bool write_to_standard_output(const std::string &text);

// A result file to write: its path and its whole text.
struct ResultFile {
    std::string path;
    std::string text;
};

// Every file put in place whole: each written beside its path under a
// temporary name, then all renamed over their paths, so that a failed write
// leaves every file as it was. On failure, `failed` names the path.
bool write_result_files(const std::vector<ResultFile> &files, std::string &failed);
