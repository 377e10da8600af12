/*
 * Maps whole pages for the caller to fill and unmaps them on destruction; seal() must follow the
 * last write, since it takes write access away.
 */
#include "hexlab/measure/code_memory.h"
#include "platform/pages.h"

#include <stdexcept>

CodeMemory::CodeMemory(std::size_t size) {
    const std::size_t page = platform::page_size();
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes take 8192 and 4096 stay 4096.
    size_ = (size + page - 1) / page * page;
    bytes_ = static_cast<std::uint8_t *>(platform::map_pages(size_));
    if (!bytes_) throw std::runtime_error("cannot map memory for code copies");
}

CodeMemory::CodeMemory(std::size_t size, const void *at) {
    const std::size_t page = platform::page_size();
    size_ = (size + page - 1) / page * page;
    bytes_ = static_cast<std::uint8_t *>(platform::map_pages_at(size_, const_cast<void *>(at)));
    // A refusal at the wanted address is no failure; bytes() tells where the pages came to lie.
    if (!bytes_) bytes_ = static_cast<std::uint8_t *>(platform::map_pages(size_));
    if (!bytes_) throw std::runtime_error("cannot map memory for code copies");
}

CodeMemory::~CodeMemory() { platform::unmap_pages(bytes_, size_); }

void CodeMemory::seal() {
    if (!platform::set_page_access(bytes_, size_, platform::PageAccess::read_execute))
        throw std::runtime_error("cannot make the code copies executable");
}
