#include "hexlab/analysis/ranking.h"
#include "hexlab/analysis/inference.h"
#include "hexlab/analysis/intervals.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

double ranking_figure(const std::vector<double> &per_round, double p) {
    std::vector<double> values;
    for (double value : per_round)
        if (std::isfinite(value)) values.push_back(value);
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    return sample_quantile(std::move(values), p);
}

namespace {

// The walk both rankings share: figures sort; pair_test(j, i) is j less i
// with its p-value. Walking up from the cheapest, a contestant opens a new
// rank when it differs significantly from the first of the current rank, in
// the direction of the order.
template <typename PairTest>
std::vector<Ranked> ranked_by_tests(const std::vector<double> &figures, PairTest pair_test) {
    const std::size_t count = figures.size();
    // Every pair's test, Holm-adjusted together, then as matrices.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<double> p_values, differences;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j) {
            const Difference difference = pair_test(j, i);
            pairs.push_back({i, j});
            p_values.push_back(difference.p);
            differences.push_back(difference.figure.value);
        }
    const std::vector<double> adjusted = holm_adjusted(p_values);
    std::vector<std::vector<double>> adjusted_p(count, std::vector<double>(count, 1));
    std::vector<std::vector<double>> dearer_by(count, std::vector<double>(count, 0)); // [i][j]: j less i
    for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
        const auto [i, j] = pairs[pair];
        adjusted_p[i][j] = adjusted_p[j][i] = adjusted[pair];
        dearer_by[i][j] = differences[pair];
        dearer_by[j][i] = -differences[pair];
    }

    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return figures[a] < figures[b] || (!std::isnan(figures[a]) && std::isnan(figures[b]));
    });
    std::vector<Ranked> ranked;
    std::size_t leader = 0;
    for (std::size_t place = 0; place < order.size(); ++place) {
        // Equal figures share a rank, whatever the rounds say.
        const std::size_t first = order[leader], here = order[place];
        const bool tied = place > 0 && figures[here] == figures[first];
        if (place == 0 || (!tied && adjusted_p[first][here] < ranking_alpha && dearer_by[first][here] > 0))
            leader = place;
        ranked.push_back({order[place], leader + 1});
    }
    return ranked;
}

} // namespace

std::vector<Ranked> rank_contestants(const std::vector<std::vector<double>> &per_round, double p) {
    std::vector<double> figures;
    for (const auto &rounds : per_round)
        figures.push_back(ranking_figure(rounds, p));
    return ranked_by_tests(figures, [&](std::size_t j, std::size_t i) {
        return paired_difference(per_round[j], per_round[i], p);
    });
}

std::vector<Ranked> rank_over_launches(const std::vector<double> &figures,
                                       const std::vector<std::vector<double>> &per_launch) {
    return ranked_by_tests(figures, [&](std::size_t j, std::size_t i) {
        return launch_difference(per_launch[j], per_launch[i]);
    });
}
