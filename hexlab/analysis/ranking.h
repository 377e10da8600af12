// The contestants of one text in order of cost, with ranks that only part
// where the rounds show a difference.
#pragma once

#include <cstddef>
#include <vector>

// Differences whose Holm-adjusted p-value is below this part two ranks.
constexpr double ranking_alpha = 0.01;

struct Ranked {
    std::size_t contestant; // index into the sets given
    std::size_t rank;       // 1 for the fastest; ties share one, the next skips (1, 1, 3)
};

// estimates: one cost per contestant. per_round: [contestant][round] cost
// in that round, NaN where the round does not count for that contestant.
// Each pair is compared round by round (a sign test on the per-round
// differences, which needs no ratio of costs that can be near zero), and
// the p-values Holm-corrected for the number of pairs. Walking up from the
// cheapest, a contestant opens a new rank when it differs significantly from
// the first of the current rank.
std::vector<Ranked> rank_contestants(const std::vector<double> &estimates,
                                     const std::vector<std::vector<double>> &per_round);
