// Test texts that end at the last readable byte before an inaccessible page,
// so that a routine reading one byte too far faults.
#pragma once

#include <cstddef>
#include <string>

class GuardedText {
  public:
    GuardedText();
    ~GuardedText();
    GuardedText(const GuardedText &) = delete;
    GuardedText &operator=(const GuardedText &) = delete;

    // Copies bytes so that its last byte is the last readable one; returns
    // where the copy starts. Each call replaces the previous copy.
    const char *place(const std::string &bytes);

  private:
    char *readable_ = nullptr; // one page, followed by the guard page
    std::size_t page_size_ = 0;
};
