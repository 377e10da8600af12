// Where a round's samples run: the stack's offset within its page and each
// text's offset within its page, drawn anew for every round, so that one
// launch samples the layouts that launches would otherwise each draw once.
#pragma once

#include "hexlab/measure/texts.h"

#include <cstdint>
#include <random>
#include <vector>

constexpr std::uint32_t layout_page = 4096;
// The stack moves in the steps the system's own start-up draws it in.
constexpr std::uint32_t stack_offset_step = 16;
// Texts keep the 64-byte alignment they have in their store.
constexpr std::uint32_t text_offset_step = 64;

struct RoundLayout {
    std::uint32_t stack_offset = 0;          // of the stack pointer the round starts with
    std::vector<std::uint32_t> text_offsets; // per text, of its first byte
};

// Draws from the seed: every offset of the page once in each pass through
// them, in an order shuffled anew for each pass, so that a run of
// layout_page / stack_offset_step rounds covers the page.
class LayoutDraws {
  public:
    LayoutDraws(std::uint32_t seed, std::size_t texts);
    RoundLayout next();

  private:
    struct Pass {
        std::vector<std::uint32_t> offsets;
        std::size_t next = 0;
    };
    std::uint32_t draw(Pass &pass, std::uint32_t step);
    std::mt19937 random_;
    Pass stack_;
    std::vector<Pass> texts_;
};

// Draws of 0 .. count - 1 from the seed: each once in every pass of count
// draws, in an order shuffled anew for each pass, so that any count * n
// draws from the start hold every value n times.
class BalancedDraws {
  public:
    BalancedDraws(std::uint32_t seed, std::uint32_t count);
    std::uint32_t next();

  private:
    std::mt19937 random_;
    std::vector<std::uint32_t> pass_;
    std::size_t next_ = 0;
};

// The texts copied into pages of their own, each moved to the offset a
// round draws for it, with the same zero bytes after it as in its store.
class TextPages {
  public:
    explicit TextPages(const std::vector<LabText> &texts);
    TextPages(const TextPages &) = delete;
    TextPages &operator=(const TextPages &) = delete;
    void place(const std::vector<std::uint32_t> &offsets);
    const char *text(std::size_t index) const { return base_ + slots_[index] + offsets_[index]; }

  private:
    std::vector<std::string> bytes_;
    std::vector<char> storage_;
    char *base_ = nullptr;               // the first page boundary in storage_
    std::vector<std::size_t> slots_;     // per text, from base_, on a page boundary
    std::vector<std::uint32_t> offsets_; // per text, within its first page
};

// A stack of the lab's own, on which a round runs with its stack pointer at
// a chosen offset within a page.
class RoundStack {
  public:
    RoundStack();
    RoundStack(const RoundStack &) = delete;
    RoundStack &operator=(const RoundStack &) = delete;
    // Calls routine(context) with the stack pointer at `offset` (a multiple
    // of 16) within the stack's top page.
    void run(std::uint32_t offset, void (*routine)(void *), void *context);

  private:
    std::vector<char> memory_;
};
