#include "hexlab/measure/code_identity.h"

#include "contestants/roster.h"
#include "hexlab/measure/placements.h"

#include <cstdio>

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
    const RosterEntry *entry = roster_entry(routine.name);
    return code_identity(routine.routine, entry && entry->routine == routine.routine ? entry->code_size : 0);
}
