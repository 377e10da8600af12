// Test texts that end at the last readable byte before an inaccessible page,
// so that a routine reading one byte too far faults.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A stack of its own for a checked call: room below the argument, a page of
// canaries above it, and an inaccessible page on either side, so that a
// routine that writes anywhere above its argument is caught, not its caller
// broken.
class CallStack {
  public:
    static constexpr std::size_t room = 64 * 1024; // below the canary page

    CallStack();
    ~CallStack();
    CallStack(const CallStack &) = delete;
    CallStack &operator=(const CallStack &) = delete;

    // Where the checked call's own pushes start: the canary page's first byte.
    void *top() const { return canaries_; }
    // False when a word of the canary page changed since the last call; the
    // page is made whole again.
    bool canaries_kept();
    std::uintptr_t lower_guard() const { return reinterpret_cast<std::uintptr_t>(pages_); }
    std::uintptr_t upper_guard() const { return reinterpret_cast<std::uintptr_t>(canaries_) + page_size_; }

  private:
    char *pages_ = nullptr; // guard, room, canaries, guard
    char *canaries_ = nullptr;
    std::string kept_; // what the canary page holds
    std::size_t page_size_ = 0;
    std::size_t mapped_ = 0;
};
