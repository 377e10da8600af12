// How many operations the processor's core dispatches per cycle, where its
// vendor and family say which design it is: the most instructions per
// cycle a routine can sustain, fused pairs aside.
#pragma once

#include "hexlab/system/processor_facts.h"

#include <cstdint>
#include <optional>

struct DispatchWidth {
    std::uint32_t per_cycle; // operations dispatched per cycle at most
    const char *unit;        // what the vendor counts: "macro-ops"
    const char *design;      // "Zen 3, Zen 4"
    const char *source;      // the vendor's document that gives the figure
};

// From the table in dispatch_width.cpp; none for a vendor and family it does
// not hold (Intel's families say too little: one family 6 spans designs of
// 4 to 8 wide, and hypervisors report other models than the host's).
std::optional<DispatchWidth> dispatch_width(const ProcessorFacts &processor);
