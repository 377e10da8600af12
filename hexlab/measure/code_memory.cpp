#include "hexlab/measure/code_memory.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

std::size_t CodeMemory::page_size() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

CodeMemory::CodeMemory(std::size_t size) {
    const std::size_t page = page_size();
    size_ = (size + page - 1) / page * page;
#ifdef _WIN32
    void *pages = VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pages) throw std::runtime_error("cannot map memory for code copies");
#else
    void *pages = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::runtime_error("cannot map memory for code copies");
#endif
    bytes_ = static_cast<std::uint8_t *>(pages);
}

CodeMemory::~CodeMemory() {
#ifdef _WIN32
    VirtualFree(bytes_, 0, MEM_RELEASE);
#else
    munmap(bytes_, size_);
#endif
}

void CodeMemory::seal() {
#ifdef _WIN32
    DWORD old_protection;
    if (!VirtualProtect(bytes_, size_, PAGE_EXECUTE_READ, &old_protection) ||
        !FlushInstructionCache(GetCurrentProcess(), bytes_, size_))
        throw std::runtime_error("cannot make the code copies executable");
#else
    // x86 keeps its instruction cache coherent with stores; nothing to flush.
    if (mprotect(bytes_, size_, PROT_READ | PROT_EXEC) != 0)
        throw std::runtime_error("cannot make the code copies executable");
#endif
}
