// What a compiler makes of the job, built with the project's optimisation.
#include "hexlab/measure/sampling.h"

#include <charconv>
#include <cstring>

extern "C" std::uint32_t HEXBENCH_STDCALL cpp_loop(const char *text) {
    std::uint32_t value = 0;
    for (unsigned code; (code = static_cast<unsigned char>(*text) & 0xDFu) != 0; ++text)
        value = value * 16 + (code >= 0x40 ? code - 55 : code - 16);
    return value;
}

extern "C" std::uint32_t HEXBENCH_STDCALL cpp_from_chars(const char *text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), value, 16);
    return error == std::errc{} ? value : 0;
}
