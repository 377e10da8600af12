#include "verification/guard_page.h"
#include "platform/pages.h"

#include <cstring>
#include <stdexcept>

GuardedText::GuardedText() : page_size_(platform::page_size()) {
    readable_ = static_cast<char *>(platform::map_pages(2 * page_size_));
    if (!readable_) throw std::runtime_error("no guard page");
    if (!platform::set_page_access(readable_ + page_size_, page_size_, platform::PageAccess::none)) {
        platform::unmap_pages(readable_, 2 * page_size_);
        throw std::runtime_error("no guard page");
    }
}

GuardedText::~GuardedText() { platform::unmap_pages(readable_, 2 * page_size_); }

const char *GuardedText::place(const std::string &bytes) {
    if (bytes.size() > page_size_) throw std::length_error("text longer than a page");
    char *start = readable_ + page_size_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
}
