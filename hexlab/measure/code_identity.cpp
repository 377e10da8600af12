#include "hexlab/measure/code_identity.h"

#include "contestants/roster.h"
#include "hexlab/measure/limits/limits.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/timing_mode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::uintptr_t address_of(Contestant routine) { return reinterpret_cast<std::uintptr_t>(routine); }

// A contestant's roster row; a latency row runs its routine's code.
const RosterEntry *contestant_of(const LabRoutine &routine) {
    const RosterEntry *entry = roster_entry(routine_of_row(routine.name));
    return entry && entry->routine == routine.routine ? entry : nullptr;
}

// The baselines are the lab's rows beyond the roster's (sampling.asm), the
// latency loop's null routine apart. They share a page of their own, the
// compiled ones first, then limits.asm up to limits_code_end. Compiled code
// marks no end, so each baseline's bytes run to the next baseline's entry;
// 0 for a routine that is none.
std::uint32_t baseline_code_size(Contestant routine) {
    std::vector<std::uintptr_t> entries;
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (!contestant_of(lab_routines[row]) && lab_routines[row].routine != null_latency_routine)
            entries.push_back(address_of(lab_routines[row].routine));
    const std::uintptr_t entry = address_of(routine);
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) return 0;
    std::uintptr_t end = reinterpret_cast<std::uintptr_t>(limits_code_end);
    for (std::uintptr_t next : entries)
        if (next > entry && next < end) end = next;
    return end > entry ? static_cast<std::uint32_t>(end - entry) : 0;
}

} // namespace

std::string bytes_hash(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::uint8_t byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001B3u;
    }
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llX", static_cast<unsigned long long>(hash));
    return text;
}

CodeIdentity code_identity(Contestant entry, std::uint32_t code_size) {
    CodeIdentity identity;
    identity.page_offset = page_offset_of(entry);
    if (code_size == 0) return identity;
    identity.code_size = code_size;
    identity.hash = bytes_hash({reinterpret_cast<const std::uint8_t *>(entry), code_size});
    return identity;
}

CodeIdentity code_identity(const LabRoutine &routine, std::span<const OwnRoutine> own_routines) {
    for (const OwnRoutine &own : own_routines)
        if (own.lab.routine == routine.routine) return code_identity(routine.routine, own.code_size);
    if (const RosterEntry *entry = contestant_of(routine))
        return code_identity(routine.routine, entry->code_size);
    return code_identity(routine.routine, baseline_code_size(routine.routine));
}
