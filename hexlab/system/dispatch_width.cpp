/*
 * Looks a processor up in a small constant table by exact vendor text and family number; no match
 * gives none, not a guess.
 */
#include "hexlab/system/dispatch_width.h"

#include <string_view>

namespace {

struct KnownFamily {
    std::string_view vendor;
    std::uint32_t family;
    DispatchWidth width;
};

// Each figure as its vendor's optimisation guide for the family states it.
constexpr KnownFamily known_families[] = {
    {"AuthenticAMD",
     0x19,
     {6, "macro-ops", "Zen 3, Zen 4", "AMD's Software Optimization Guide for AMD Family 19h Processors"}},
    {"AuthenticAMD",
     0x1A,
     {8, "macro-ops", "Zen 5", "AMD's Software Optimization Guide for the AMD Zen5 Microarchitecture"}},
};

} // namespace

std::optional<DispatchWidth> dispatch_width(const ProcessorFacts &processor) {
    for (const KnownFamily &known : known_families)
        if (processor.vendor == known.vendor && processor.family == known.family) return known.width;
    // A new family needs only a table row; the loop takes the first match, so keep each vendor and
    // family pair unique.
    return std::nullopt;
}
