// A copy of a contestant keeps its meaning at any address: the contestants
// jump only within themselves, with relative jumps, and refer to nothing
// outside but the digit table, by its absolute address. Nothing here relies
// on that being true for ever: every copy is checked on every text before
// it is timed.
#include "hexlab/measure/placements.h"
#include "hexlab/measure/timing_mode.h"

#include "contestants/roster.h"
#include "verification/verify.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// Each copy gets a slot of two pages: its samplers at the start of the
// first, its code around the boundary between them.
constexpr std::size_t slot_size = 2 * placement_page;
constexpr std::size_t cpuid_sampler_offset = 512;
constexpr std::uint32_t longest_code = 1024;

template <std::int32_t line_offset> std::int32_t in_line(std::uint32_t phase, std::uint32_t) {
    return -2048 + line_offset + static_cast<std::int32_t>(phase);
}

std::int32_t page_split(std::uint32_t phase, std::uint32_t code_size) {
    const std::uint32_t middle = phase + code_size / 2;
    return -static_cast<std::int32_t>((middle + 15) / 16 * 16 - phase);
}

// A new placement is one row here.
constexpr Placement placement_table[] = {
    {"line+0", in_line<0>},   {"line+16", in_line<16>},   {"line+32", in_line<32>},
    {"line+48", in_line<48>}, {"page-split", page_split},
};

std::uintptr_t address_of(Contestant routine) { return reinterpret_cast<std::uintptr_t>(routine); }

const LabRoutine &original_of(const CodeToPlace &code) {
    return code.original ? *code.original : lab_routines[code.routine];
}

} // namespace

Sampler copy_sampler(const SamplerTemplate &sampler, std::uint8_t *to, const std::uint8_t *target) {
    std::memcpy(to, sampler.start, sampler.size);
    const std::int32_t rel32 = static_cast<std::int32_t>(
        reinterpret_cast<std::uintptr_t>(target) - reinterpret_cast<std::uintptr_t>(to + sampler.call_end));
    std::memcpy(to + sampler.call_end - 4, &rel32, 4);
    if (sampler.first_call_end != 0) {
        const std::int32_t first =
            static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(target) -
                                      reinterpret_cast<std::uintptr_t>(to + sampler.first_call_end));
        std::memcpy(to + sampler.first_call_end - 4, &first, 4);
    }
    return reinterpret_cast<Sampler>(to);
}

std::span<const Placement> placements() { return placement_table; }

std::vector<CodeToPlace> contestant_code() {
    std::vector<CodeToPlace> code;
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        for (std::uint32_t entry = 0; entry < roster_size; ++entry)
            if (roster[entry].routine == lab_routines[row].routine && !is_latency_row(lab_routines[row].name))
                code.push_back({row, roster[entry].routine, roster[entry].code_size});
    return code;
}

std::uint32_t page_offset_of(Contestant routine) {
    return static_cast<std::uint32_t>(address_of(routine) % placement_page);
}

PlacedCopies::PlacedCopies(const std::vector<CodeToPlace> &code)
    : memory_(code.size() * placements().size() * slot_size) {
    std::uint8_t *slot = memory_.bytes();
    for (const CodeToPlace &routine : code) {
        if (routine.code_size > longest_code)
            throw std::runtime_error(std::string(original_of(routine).name) + " is too long to place");
        const auto phase = static_cast<std::uint32_t>(address_of(routine.entry) % 16);
        for (std::size_t placement = 0; placement < placements().size(); ++placement, slot += slot_size) {
            std::uint8_t *entry =
                slot + placement_page + placements()[placement].entry_from_page(phase, routine.code_size);
            std::memcpy(entry, reinterpret_cast<const void *>(routine.entry), routine.code_size);
            const auto copy = reinterpret_cast<Contestant>(entry);
            copies_.push_back(
                {routine.routine, placement,
                 LabRoutine{original_of(routine).name, copy,
                            copy_sampler(placed_sampler_with_rdtscp, slot, entry),
                            copy_sampler(placed_sampler_with_cpuid, slot + cpuid_sampler_offset, entry)},
                 page_offset_of(copy), routine.original});
        }
    }
    memory_.seal();
}

std::string copy_failure(Contestant copy, const char *text, std::uint32_t expected) {
    static std::mt19937 random(13);
    std::string failure;
    for (const std::string &check :
         failed_checks(call_with_random_registers(copy, text, random), expected, false, {}, 0))
        failure += (failure.empty() ? "" : "; ") + check;
    return failure;
}
