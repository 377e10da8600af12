/*
 * Draws the offsets for each round and puts them into effect. LayoutDraws hands out stack and text
 * offsets from shuffled passes, TextPages moves each text to its offset, and RoundStack starts a
 * routine on its own memory at the stack offset. Both kinds of draws depend only on their seed and
 * the calls made so far, so an additional call changes what later rounds get.
 */
#include "hexlab/measure/layout.h"
#include "verification/verify.h"

#include <algorithm>
#include <cstring>

namespace {

// As in the text store: zero bytes after the terminator for routines that
// read whole words.
constexpr std::size_t slack_after_terminator = most_bytes_past_end;
constexpr std::size_t round_stack_bytes = 256 * 1024;

std::size_t pages_for(std::size_t bytes) { return (bytes + layout_page - 1) / layout_page * layout_page; }

} // namespace

extern "C" void run_on_stack(void (*routine)(void *), void *context, char *stack_top);

LayoutDraws::LayoutDraws(std::uint32_t seed, std::size_t texts)
    // A stream of its own, so that the order within each round stays as the
    // same seed gave it before.
    : random_(seed ^ 0x9e3779b9u), texts_(texts) {}

std::uint32_t LayoutDraws::draw(Pass &pass, std::uint32_t step) {
    // A new Pass is empty with next at 0, so the first draw also lands here and fills it.
    if (pass.next == pass.offsets.size()) {
        pass.offsets.clear();
        for (std::uint32_t offset = 0; offset < layout_page; offset += step)
            pass.offsets.push_back(offset);
        std::shuffle(pass.offsets.begin(), pass.offsets.end(), random_);
        pass.next = 0;
    }
    return pass.offsets[pass.next++];
}

RoundLayout LayoutDraws::next() {
    RoundLayout layout;
    // The stack and all texts share one generator, so the order of these draws is part of what a
    // seed means.
    layout.stack_offset = draw(stack_, stack_offset_step);
    for (Pass &text : texts_)
        layout.text_offsets.push_back(draw(text, text_offset_step));
    return layout;
}

BalancedDraws::BalancedDraws(std::uint32_t seed, std::uint32_t count) : random_(seed ^ 0x85ebca6bu) {
    for (std::uint32_t value = 0; value < count; ++value)
        pass_.push_back(value);
    // Starting at the end makes the first next() shuffle.
    next_ = pass_.size();
}

std::uint32_t BalancedDraws::next() {
    if (pass_.empty()) return 0;
    if (next_ == pass_.size()) {
        std::shuffle(pass_.begin(), pass_.end(), random_);
        next_ = 0;
    }
    return pass_[next_++];
}

TextPages::TextPages(const std::vector<LabText> &texts) {
    std::size_t size = 0;
    for (const LabText &text : texts) {
        bytes_.push_back(text.bytes);
        slots_.push_back(size);
        // The additional page leaves room for any offset below layout_page.
        size += pages_for(layout_page + text.bytes.size() + 1 + slack_after_terminator);
    }
    storage_.assign(size + layout_page, '\0');
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // An address 100 bytes into a page skips 3996; the outer remainder makes an aligned one skip
    // 0, not a whole page.
    base_ = storage_.data() + (layout_page - address % layout_page) % layout_page;
    offsets_.assign(texts.size(), 0);
    for (std::size_t text = 0; text < texts.size(); ++text)
        std::memcpy(base_ + slots_[text], bytes_[text].data(), bytes_[text].size());
}

void TextPages::place(const std::vector<std::uint32_t> &offsets) {
    for (std::size_t text = 0; text < bytes_.size() && text < offsets.size(); ++text) {
        char *const slot = base_ + slots_[text];
        // Clears the old place before copying, since old and new may overlap and leftovers would
        // follow the terminator.
        std::memset(slot + offsets_[text], 0, bytes_[text].size());
        offsets_[text] = offsets[text];
        std::memcpy(slot + offsets_[text], bytes_[text].data(), bytes_[text].size());
    }
}

RoundStack::RoundStack() : memory_(round_stack_bytes + layout_page) {}

void RoundStack::run(std::uint32_t offset, void (*routine)(void *), void *context) {
    const auto end = reinterpret_cast<std::uintptr_t>(memory_.data() + memory_.size());
    // The last whole page inside the memory, so top plus offset stays within it; the stack grows
    // down from there.
    const std::uintptr_t top_page = end / layout_page * layout_page - layout_page;
    run_on_stack(routine, context, reinterpret_cast<char *>(top_page + offset % layout_page / 16 * 16));
}
