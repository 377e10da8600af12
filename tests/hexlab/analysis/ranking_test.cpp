#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/ranking.h"
#include "hexlab/measure/layout.h"
#include "hexlab/output/writers.h"
#include "tests/hexlab/fixtures/steady_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::size_t, std::size_t> ranks_of(const std::vector<std::vector<double>> &per_round) {
    std::map<std::size_t, std::size_t> rank_of;
    for (const Ranked &entry : rank_contestants(per_round))
        rank_of[entry.contestant] = entry.rank;
    return rank_of;
}

// 200 rounds of `base`, plus `shift` and a batch's own step: batch k (of
// ten rounds) lies `step` above or below, by the sign of k's place in
// `pattern`, so that each batch's median and the spread of the batches are
// known exactly.
std::vector<double> batched(double base, double shift, double step, const std::string &pattern) {
    std::vector<double> rounds;
    for (std::size_t round = 0; round < 200; ++round)
        rounds.push_back(base + shift + (pattern[round / 10] == '+' ? step : -step));
    return rounds;
}

TEST(Ranking, TiesShareARankAndAShiftPartsThem) {
    // Per round: a and b are the same set, c 10 % above, d of a's
    // distribution in another order.
    const std::vector<double> a = steady(10), c = steady(11), d = steady(10, 200, 1);
    const auto ranked = rank_contestants({c, a, a, d});
    ASSERT_EQ(ranked.size(), 4u);
    const auto rank_of = ranks_of({c, a, a, d});
    EXPECT_EQ(rank_of.at(1), 1u);
    EXPECT_EQ(rank_of.at(2), 1u);
    EXPECT_EQ(rank_of.at(3), 1u);
    EXPECT_EQ(rank_of.at(0), 4u);
    EXPECT_EQ(ranked.back().contestant, 0u);
    // Mirrored: the same answer with the sets given the other way round.
    EXPECT_EQ(ranks_of({a, c}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 2}}));
    EXPECT_EQ(ranks_of({c, a}), (std::map<std::size_t, std::size_t>{{0, 2}, {1, 1}}));

    // Rounds left out (NaN) are skipped; a lone contestant is first.
    std::vector<double> gaps = c;
    gaps[0] = std::nan("");
    EXPECT_EQ(rank_contestants({gaps, a})[1].rank, 2u);
    EXPECT_EQ(rank_contestants({{5}}).front().rank, 1u);
}

TEST(Ranking, RanksPartFromTheRanksFirstAfterHolmAndOnlyInTheOrdersDirection) {
    const std::string alternating = "+-+-+-+-+-+-+-+-+-+-";
    // b and c lie 0.3 above a, with batches 0.4 apart: t = 0.3 sqrt(19) / 0.4
    // = 3.27 on 19 degrees of freedom, p = 0.004 for each, 0.012 after
    // Holm's correction for three pairs: all tie.
    const std::vector<double> flat = batched(10, 0, 0, alternating);
    const std::vector<double> b = batched(10, 0.3, 0.4, alternating);
    const std::string flipped = "-+-+-+-+-+-+-+-+-+-+";
    const std::vector<double> c = batched(10, 0.3, 0.4, flipped);
    EXPECT_EQ(ranks_of({flat, b, c}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}, {2, 1}}));
    // Without c there is one pair, which the correction leaves at 0.004.
    EXPECT_EQ(ranks_of({flat, b}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 2}}));

    // A = B and B = C, but A < C: C opens a rank against A, the rank's
    // first, not against B, the one before it.
    const std::vector<double> near_a = batched(10, 0.2, 0.4, alternating);
    const std::vector<double> near_b = batched(10, 0.6, 0.4, flipped);
    EXPECT_EQ(ranks_of({flat, near_a, near_b}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}, {2, 3}}));

    // x is cheaper by its own rounds (10 against y's 11), but in the 100
    // rounds both keep y is cheaper every time: the test and the order
    // disagree, and nothing parts them.
    std::vector<double> x(300, 10), y(300, 11);
    for (std::size_t round = 0; round < 100; ++round)
        y[round] = 9;
    for (std::size_t round = 100; round < 300; ++round)
        x[round] = std::nan("");
    EXPECT_EQ(ranks_of({x, y}), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 1}}));
}

// A coarse counter: three routines at the same figure, each a step above it
// in different rounds. The rounds part them, the figures cannot: one rank.
TEST(Ranking, EqualFiguresShareARankWhateverTheRoundsSay) {
    std::vector<double> low(40, 26), some_high(40, 26), other_high(40, 26);
    for (std::size_t round = 0; round < 15; ++round) {
        some_high[round] = 52;
        other_high[39 - round] = 52;
    }
    const auto ranked = rank_contestants({low, some_high, other_high});
    for (const Ranked &entry : ranked)
        EXPECT_EQ(entry.rank, 1u) << entry.contestant;
}

// Per-launch figures of three routines: B is dearer than A by 1 % in every
// launch while the launches' levels move by 40 %; C is A give or take a
// difference that changes sign.
TEST(LaunchRanking, PairsAreComparedWithinEachLaunch) {
    const std::vector<double> levels = {1.0, 1.4, 0.9, 1.2, 1.1, 1.3};
    std::vector<double> a, b, c;
    for (std::size_t launch = 0; launch < levels.size(); ++launch) {
        a.push_back(10 * levels[launch]);
        b.push_back(10.1 * levels[launch]);
        c.push_back(10 * levels[launch] + (launch % 2 ? 0.06 : -0.04));
    }
    const Difference b_less_a = launch_difference(b, a);
    EXPECT_GT(b_less_a.figure.value, 0);
    EXPECT_LT(b_less_a.p, 0.001);
    EXPECT_DOUBLE_EQ(b_less_a.figure.degrees_of_freedom, 5);
    EXPECT_GT(launch_difference(c, a).p, 0.5);

    // Sorted by the figures, parted only where the launches agree.
    const auto mean = [](const std::vector<double> &values) {
        double sum = 0;
        for (double value : values)
            sum += value;
        return sum / double(values.size());
    };
    const std::vector<Ranked> ranked = rank_over_launches({mean(b), mean(a), mean(c)}, {b, a, c});
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].contestant, 1u); // A
    EXPECT_EQ(ranked[0].rank, 1u);
    EXPECT_EQ(ranked[1].contestant, 2u); // C, A's equal
    EXPECT_EQ(ranked[1].rank, 1u);
    EXPECT_EQ(ranked[2].contestant, 0u); // B
    EXPECT_EQ(ranked[2].rank, 3u);

    // A launch without a figure for one of the pair does not count.
    std::vector<double> gap = b;
    gap[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ(launch_difference(gap, a).figure.degrees_of_freedom, 4);
}

} // namespace
