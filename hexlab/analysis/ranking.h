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

// per_round: [contestant][round] cost in that round, NaN where the round
// does not count for that contestant. One figure both sorts and tests: the
// p-quantile of a contestant's rounds. Each pair is tested on that figure's
// difference over the rounds both count in (paired_difference: batch
// quantiles, which need no ratio of costs that can be near zero), the
// p-values Holm-corrected for the number of pairs. Walking up from the
// cheapest, a contestant opens a new rank when it differs significantly
// from the first of the current rank, in the direction of the order; a
// significant difference the other way (the pair's common rounds disagree
// with the figures) parts nothing.
std::vector<Ranked> rank_contestants(const std::vector<std::vector<double>> &per_round, double p = 0.5);

// The same over launches: figures[contestant] is its figure over the
// launches, per_launch[contestant][launch] each launch's own (NaN where it
// has none). It sorts by the figures and tests each pair on its
// differences within each launch (launch_difference), Holm-corrected.
std::vector<Ranked> rank_over_launches(const std::vector<double> &figures,
                                       const std::vector<std::vector<double>> &per_launch);

// The figure a ranking sorts by: the p-quantile of the finite values; NaN
// when there are none.
double ranking_figure(const std::vector<double> &per_round, double p = 0.5);
