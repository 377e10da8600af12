/*
 * Builds the list of texts to time and packs them into one zero-filled buffer. The constructor
 * first adds up slot sizes and offsets, then allocates once, and only then copies, because the
 * alignment shift depends on the address the buffer gets.
 */
#include "hexlab/measure/texts.h"
#include "verification/verify.h"

#include <cstdint>

namespace {

// Digits and letters of both cases in every prefix from three digits on.
constexpr std::string_view length_series = "9fA3c2E1";
constexpr std::size_t slot_alignment = 64;
constexpr std::size_t slack_after_terminator = most_bytes_past_end;

} // namespace

std::vector<LabText> default_texts() {
    std::vector<LabText> texts{{"ABCDEF01", 0}};
    for (std::size_t length = 1; length <= length_series.size(); ++length)
        texts.push_back({std::string(length_series.substr(0, length)), static_cast<int>(length)});
    return texts;
}

std::size_t visible_length(std::string_view bytes) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? bytes.size() : zero;
}

TextStore::TextStore(const std::vector<LabText> &texts) {
    std::size_t size = 0;
    for (const auto &text : texts) {
        offsets_.push_back(size);
        const std::size_t needed = text.bytes.size() + 1 + slack_after_terminator;
        // Rounds up to whole slots: 70 bytes needed take 128.
        size += (needed + slot_alignment - 1) / slot_alignment * slot_alignment;
    }
    storage_.assign(size + slot_alignment, '\0');
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // The spare slot allocated above leaves room for this shift of 0 to 63 bytes; an address 16
    // past a boundary shifts by 48.
    const std::size_t shift = (slot_alignment - address % slot_alignment) % slot_alignment;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        offsets_[i] += shift;
        // copy writes no terminator; the zero fill supplies it.
        texts[i].bytes.copy(storage_.data() + offsets_[i], texts[i].bytes.size());
    }
}
