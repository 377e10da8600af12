/*
 * Writes sorted processor numbers as compact text, taking the longest run of consecutive numbers
 * at each step and going on after it.
 */
#include "hexlab/system/processor_set.h"

std::string processor_list_text(const std::vector<std::uint32_t> &processors) {
    if (processors.empty()) return "none";
    std::string text;
    for (std::size_t first = 0; first < processors.size();) {
        std::size_t last = first;
        // For 0, 1, 2, 8 this stops at index 2, which gives 0-2, and then 8 stands alone.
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
