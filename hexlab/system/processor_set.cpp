#include "hexlab/system/processor_set.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

std::vector<std::uint32_t> allowed_processors() {
    std::vector<std::uint32_t> processors;
#ifdef _WIN32
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return processors;
    for (std::uint32_t processor = 0; processor < 8 * sizeof process_mask; ++processor)
        if (process_mask & (DWORD_PTR{1} << processor)) processors.push_back(processor);
#else
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return processors;
    for (std::uint32_t processor = 0; processor < CPU_SETSIZE; ++processor)
        if (CPU_ISSET(processor, &allowed)) processors.push_back(processor);
#endif
    return processors;
}

std::string processor_list_text(const std::vector<std::uint32_t> &processors) {
    if (processors.empty()) return "none";
    std::string text;
    for (std::size_t first = 0; first < processors.size();) {
        std::size_t last = first;
        while (last + 1 < processors.size() && processors[last + 1] == processors[last] + 1)
            ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(processors[first]);
        if (last > first) {
            text += '-';
            text += std::to_string(processors[last]);
        }
        first = last + 1;
    }
    return text;
}
