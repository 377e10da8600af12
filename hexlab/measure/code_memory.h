// Pages for machine code that hexlab writes itself: mapped writable, filled,
// then made executable and no longer writable, and unmapped when it goes.
#pragma once

#include <cstddef>
#include <cstdint>

class CodeMemory {
  public:
    // At least size bytes, starting on a page boundary; throws
    // std::runtime_error when the system refuses.
    explicit CodeMemory(std::size_t size);
    // The same at `at` when those pages are free there, else anywhere.
    CodeMemory(std::size_t size, const void *at);
    ~CodeMemory();
    CodeMemory(const CodeMemory &) = delete;
    CodeMemory &operator=(const CodeMemory &) = delete;

    // Writable until seal().
    std::uint8_t *bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

    // Executable and readable from now on, not writable; the instruction
    // cache flushed where the system asks for it. Throws std::runtime_error
    // when the system refuses.
    void seal();

  private:
    std::uint8_t *bytes_ = nullptr;
    std::size_t size_ = 0;
};
