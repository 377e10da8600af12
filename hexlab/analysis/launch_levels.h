// The samples of one cell (or of one per-round ratio) grouped by launch:
// what the launches machinery fills and the interval arithmetic reads.
#pragma once

#include <cstdint>
#include <vector>

// launches[l]: the counted samples of launch l, in round order. A run of
// one process is the degenerate case of a single launch. Launches with no
// samples are ignored.
struct LaunchSamples {
    std::vector<std::vector<double>> launches;
    // groups[l][i]: the group of sample i of launch l (where a drawn
    // routine's code was when it was taken), whose quantiles a launch's
    // figure is the mean of; empty: the launch is one group.
    std::vector<std::vector<std::uint32_t>> groups = {};
    const std::vector<std::uint32_t> &groups_of(std::size_t launch) const {
        static const std::vector<std::uint32_t> none;
        return launch < groups.size() ? groups[launch] : none;
    }
};
