// Samples that fall into two groups: a quiet mode and a slow one, as a
// host's slow state makes them.
#pragma once

#include <cstddef>
#include <vector>

// The rule. The sorted values are cut in two at the widest gap between
// neighbours that leaves least_mode_share of them on either side. The set
// is bimodal when each group holds at least least_mode_share of the values
// and the groups' medians lie apart by more than mode_separation times the
// sum of their spreads (scaled MADs), and by more than least_mode_gap of the
// lower median. The quiet mode is the lower group, found when it holds at
// least least_quiet_mode values.
constexpr double least_mode_share = 0.1;
constexpr double mode_separation = 4.0;
constexpr double least_mode_gap = 0.01;
constexpr std::size_t least_quiet_mode = 10;

struct Modes {
    bool bimodal = false;
    bool quiet_found = false;
    double split = 0;        // values at or below it are the quiet mode
    std::size_t quiet = 0;   // values in the quiet mode
    double slow_percent = 0; // the slow group's median over the quiet one's, less 1
    // Whether the host's slow state explains the slow mode (host_explains);
    // where it does not, the two modes are the routine's own states and
    // both count.
    bool host_explained = true;
};

Modes find_modes(const std::vector<double> &values);

// The host's slow state slows every routine at once, the processor watch's
// reference routine (timed after every round) among them; a routine's state
// of its own leaves the reference as it was. The slow mode is the host's
// when, over its rounds, the host's signal (per round, beside the values)
// stands above its level in the quiet mode's rounds by at least
// host_share_of_slow_mode of the values' own rise. Without a signal for
// every value, as before: the host's. Where no quiet mode was found, it says
// whether the host's state could be in the figure, which is the mixture's.
constexpr double host_share_of_slow_mode = 0.25;
bool host_explains(const std::vector<double> &values, const Modes &modes, const std::vector<double> &host);

// true for the values that count: those of the quiet mode when one was
// found, else all.
std::vector<bool> quiet_mode_marks(const std::vector<double> &values, const Modes &modes);
