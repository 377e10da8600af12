/*
 * Lays out the pages in which stray reads and writes show up: GuardedText ends each text against
 * an inaccessible page, and CallStack compares a page of known words with its saved copy.
 */
#include "verification/guard_page.h"
#include "platform/pages.h"

#include <cstring>
#include <random>
#include <stdexcept>

GuardedText::GuardedText() : page_size_(platform::page_size()) {
    readable_ = static_cast<char *>(platform::map_pages(2 * page_size_));
    if (!readable_) throw std::runtime_error("no guard page");
    if (!platform::set_page_access(readable_ + page_size_, page_size_, platform::PageAccess::none)) {
        // The destructor does not run for a constructor that throws, so the pages are released
        // here.
        platform::unmap_pages(readable_, 2 * page_size_);
        throw std::runtime_error("no guard page");
    }
}

GuardedText::~GuardedText() { platform::unmap_pages(readable_, 2 * page_size_); }

const char *GuardedText::place(const std::string &bytes) {
    if (bytes.size() > page_size_) throw std::length_error("text longer than a page");
    // With 4096-byte pages, a 3-byte text starts at offset 4093; an empty one starts on the guard
    // page itself, so its first read faults. No zero byte is added.
    char *start = readable_ + page_size_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
}

CallStack::CallStack() : page_size_(platform::page_size()) {
    const std::size_t room_pages = (room + page_size_ - 1) / page_size_;
    // With 4096-byte pages, room takes 16 pages, and the three others are the two guards and the
    // canary page: 19 in all.
    mapped_ = (room_pages + 3) * page_size_;
    pages_ = static_cast<char *>(platform::map_pages(mapped_));
    if (!pages_) throw std::runtime_error("no stack for the checked call");
    canaries_ = pages_ + (room_pages + 1) * page_size_;
    if (!platform::set_page_access(pages_, page_size_, platform::PageAccess::none) ||
        !platform::set_page_access(canaries_ + page_size_, page_size_, platform::PageAccess::none)) {
        platform::unmap_pages(pages_, mapped_);
        throw std::runtime_error("no stack for the checked call");
    }
    std::mt19937 random(0xCA7A5u);
    for (std::size_t at = 0; at < page_size_; at += 4) {
        const std::uint32_t word = random();
        std::memcpy(canaries_ + at, &word, 4);
    }
    kept_.assign(canaries_, page_size_);
}

CallStack::~CallStack() { platform::unmap_pages(pages_, mapped_); }

bool CallStack::canaries_kept() {
    if (std::memcmp(canaries_, kept_.data(), page_size_) == 0) return true;
    // Restored so that one overwrite is not counted against the next call too.
    std::memcpy(canaries_, kept_.data(), page_size_);
    return false;
}
