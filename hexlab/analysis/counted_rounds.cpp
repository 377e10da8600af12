/*
 * Turns per-round busy marks into a mask of rounds to use, falling back to all of them.
 */
#include "hexlab/analysis/counted_rounds.h"

#include <algorithm>

std::vector<bool> counted_rounds(std::size_t rounds, const std::vector<bool> &busy) {
    std::vector<bool> counted(rounds, true);
    if (busy.size() != rounds) return counted;
    const std::size_t quiet = static_cast<std::size_t>(std::count(busy.begin(), busy.end(), false));
    // Of 40 rounds, 13 quiet ones miss the third (13.33), so all count.
    if (quiet < least_counted_quiet_rounds || double(quiet) < least_counted_quiet_share * double(rounds))
        return counted;
    for (std::size_t round = 0; round < rounds; ++round)
        counted[round] = !busy[round];
    return counted;
}
