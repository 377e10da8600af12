#include "hexlab/analysis/ranking.h"
#include "hexlab/analysis/inference.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

double paired_p(const std::vector<double> &a, const std::vector<double> &b) {
    std::vector<double> differences;
    for (std::size_t round = 0; round < std::min(a.size(), b.size()); ++round)
        if (std::isfinite(a[round]) && std::isfinite(b[round])) differences.push_back(a[round] - b[round]);
    return sign_test_p(differences, 0);
}

} // namespace

std::vector<Ranked> rank_contestants(const std::vector<double> &estimates,
                                     const std::vector<std::vector<double>> &per_round) {
    const std::size_t count = estimates.size();
    // Every pair's p-value, Holm-adjusted together, then as a matrix.
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::vector<double> p_values;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j) {
            pairs.push_back({i, j});
            p_values.push_back(paired_p(per_round[i], per_round[j]));
        }
    const std::vector<double> adjusted = holm_adjusted(p_values);
    std::vector<std::vector<double>> adjusted_p(count, std::vector<double>(count, 1));
    for (std::size_t pair = 0; pair < pairs.size(); ++pair) {
        const auto [i, j] = pairs[pair];
        adjusted_p[i][j] = adjusted_p[j][i] = adjusted[pair];
    }

    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return estimates[a] < estimates[b]; });
    std::vector<Ranked> ranked;
    std::size_t leader = 0;
    for (std::size_t place = 0; place < order.size(); ++place) {
        // Equal figures share a rank, whatever the rounds say.
        const bool tied = place > 0 && estimates[order[place]] == estimates[order[leader]];
        if (place == 0 || (!tied && adjusted_p[order[leader]][order[place]] < ranking_alpha)) leader = place;
        ranked.push_back({order[place], leader + 1});
    }
    return ranked;
}
