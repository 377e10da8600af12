/*
 * Each kept round's ticks per call goes into one of four groups by stack offset and one by text
 * offset, and each grouping is then reduced to the relative range of its groups' medians.
 */
#include "hexlab/analysis/layout_figures.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

double spread_of(const std::array<std::vector<double>, layout_groups> &groups) {
    std::vector<double> medians;
    for (const auto &group : groups)
        if (group.size() >= least_group_samples) medians.push_back(median_of(group));
    // One group has nothing to differ from. With medians 10, 10, 11 and 12 the middle is 10.5 and
    // the result 100 * 2 / 10.5, about 19 percent.
    if (medians.size() < 2) return std::numeric_limits<double>::quiet_NaN();
    const double middle = median_of(medians);
    const auto [lowest, highest] = std::minmax_element(medians.begin(), medians.end());
    return middle > 0 ? 100 * (*highest - *lowest) / middle : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

LayoutSpread layout_spread(const Measurement &measurement, const CellCost &cost, std::size_t text) {
    std::array<std::vector<double>, layout_groups> by_stack, by_text;
    const std::size_t rounds = std::min(cost.ticks_per_call.size(), measurement.layouts.size());
    for (std::size_t round = 0; round < rounds; ++round) {
        if (!cost.kept[round]) continue;
        const RoundLayout &layout = measurement.layouts[round];
        const double value = cost.ticks_per_call[round];
        // Multiplying before the division yields the quarter: an offset of 3/4 of layout_page
        // gives index 3. Offsets must stay below layout_page, or the index leaves the array.
        by_stack[layout.stack_offset * layout_groups / layout_page].push_back(value);
        if (text < layout.text_offsets.size())
            by_text[layout.text_offsets[text] * layout_groups / layout_page].push_back(value);
    }
    return {spread_of(by_stack), spread_of(by_text)};
}
