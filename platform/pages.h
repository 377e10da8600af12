// Whole pages of memory with the access the caller sets: hexlab's code
// copies and the verification's guard pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

std::size_t page_size();

enum class PageAccess { none, read_write, read_execute };

// size bytes, a multiple of page_size(), of new pages, readable and
// writable; nullptr when the system refuses.
void *map_pages(std::size_t size);
// The same at `address` (page-aligned) exactly; null when those addresses
// are taken or refused.
void *map_pages_at(std::size_t size, void *address);

// For pages of one mapping; false when the system refuses. Made
// executable, their instructions are the ones last written.
bool set_page_access(void *start, std::size_t size, PageAccess access);

// A whole mapping, with the size it was mapped with.
void unmap_pages(void *start, std::size_t size);

// What the system says of the page at address, as "rwx" letters ("r-x",
// "rw-", "---", ...), or "free" when nothing is mapped there: for the tests.
std::string page_access_at(std::uintptr_t address);

} // namespace platform
