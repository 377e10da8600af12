#include "verification/guard_page.h"

#include <cstring>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

GuardedText::GuardedText() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_size_ = info.dwPageSize;
    void *pages = VirtualAlloc(nullptr, 2 * page_size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old_protection;
    if (!pages ||
        !VirtualProtect(static_cast<char *>(pages) + page_size_, page_size_, PAGE_NOACCESS, &old_protection))
        throw std::runtime_error("no guard page");
#else
    page_size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void *pages = mmap(nullptr, 2 * page_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED || mprotect(static_cast<char *>(pages) + page_size_, page_size_, PROT_NONE) != 0)
        throw std::runtime_error("no guard page");
#endif
    readable_ = static_cast<char *>(pages);
}

GuardedText::~GuardedText() {
#ifdef _WIN32
    VirtualFree(readable_, 0, MEM_RELEASE);
#else
    munmap(readable_, 2 * page_size_);
#endif
}

const char *GuardedText::place(const std::string &bytes) {
    if (bytes.size() > page_size_) throw std::length_error("text longer than a page");
    char *start = readable_ + page_size_ - bytes.size();
    std::memcpy(start, bytes.data(), bytes.size());
    return start;
}
