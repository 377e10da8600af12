// The texts the contestants are timed on, and where they lie in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct LabText {
    std::string bytes;     // as given, without the terminator the lab adds
    int series_length = 0; // 1 to 8 for the texts of the length series, else 0
};

// The report's text "ABCDEF01", then hex texts of 1 to 8 digits in mixed case.
std::vector<LabText> default_texts();

// The bytes the contestants see: up to the first zero byte.
std::size_t visible_length(std::string_view bytes);

// Every text in storage of its own, on a 64-byte boundary, zero-terminated,
// with zero bytes after the terminator for routines that read whole words.
class TextStore {
  public:
    explicit TextStore(const std::vector<LabText> &texts);
    TextStore(const TextStore &) = delete; // a copy would lose the alignment
    TextStore &operator=(const TextStore &) = delete;
    const char *text(std::size_t index) const { return storage_.data() + offsets_[index]; }

  private:
    std::vector<char> storage_;
    std::vector<std::size_t> offsets_;
};
