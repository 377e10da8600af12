// The samples of one cell (or of one per-round ratio) grouped by launch:
// what the launches machinery fills and the interval arithmetic reads.
#pragma once

#include <vector>

// launches[l]: the counted samples of launch l, in round order. A run of
// one process is the degenerate case of a single launch. Launches with no
// samples are ignored.
struct LaunchSamples {
    std::vector<std::vector<double>> launches;
};
