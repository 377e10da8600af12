// Which of a launch's circumstances its level moves with. The layout is
// drawn every round, so within a run what a launch still draws for itself
// is its processor and that processor's state: how fast the probe found it,
// how many of its rounds were busy, and the core's clock (the calibration).
#pragma once

#include <string>
#include <vector>

// Launch levels that agree within this share leave nothing to explain.
constexpr double levels_agree_within = 0.005;

struct LaunchFactor {
    std::string name;
    std::vector<double> values; // per launch
    bool by_group = false;      // values name groups (a processor), not amounts
};

struct FactorFit {
    std::string name;
    // Pearson's r of the levels with an amount; for groups the correlation
    // ratio (0 to 1: the share of the levels' spread between the groups,
    // square-rooted). NaN where it cannot be told: fewer than three
    // launches, a factor that does not vary, or groups of one launch each.
    double correlation = 0;
};

struct LevelsExplained {
    double spread = 0;           // (max - min) of the levels, 1 for a typical launch
    std::vector<FactorFit> fits; // the factors, the closest fit first, NaNs last
    bool nothing_to_explain() const { return spread < levels_agree_within; }
};

LevelsExplained explain_levels(const std::vector<double> &levels, const std::vector<LaunchFactor> &factors);
