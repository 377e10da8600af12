/*
 * Checks how find_modes splits a cell's samples into a quiet and a slow mode, and when
 * host_explains puts the slow one down to the host. Both tests build samples with known modes from
 * around and joined, so the expected split follows from the sizes given. The second test feeds the
 * modes found by the first function into the other, beside a host signal matched to the samples by
 * position.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/intervals.h"
#include "tests/hexlab/fixtures/draws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// n values around `centre`, spread evenly by +-1 %, in a shuffled order.
std::vector<double> around(double centre, std::size_t n) {
    std::vector<double> values;
    // The sine of the index stands in for random draws, so the values are the same in every run:
    // around(100, n) stays within 99 to 101.
    for (std::size_t i = 0; i < n; ++i)
        values.push_back(centre * (1 + 0.01 * std::sin(double(i) * 2.3999)));
    return values;
}

// Appends b to its own copy of a; a's samples keep the first positions, which the host signals
// below rely on.
std::vector<double> joined(std::vector<double> a, const std::vector<double> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Modes, TwoModesFoundByTheStatedRule) {
    // The pairs sit on either side of a limit: 20 slow of 200 is 10 %, 18 is 9 %. Nine quiet
    // values of 45 are 20 %, yet too few for a quiet mode.
    const struct {
        std::string name;
        std::vector<double> values;
        bool bimodal, quiet_found;
        std::size_t quiet;
    } cases[] = {
        {"one mode", around(100, 200), false, false, 0},
        {"85 % quiet, 15 % slow", joined(around(100, 170), around(160, 30)), true, true, 170},
        {"20 % quiet, 80 % twice as slow", joined(around(100, 40), around(200, 160)), true, true, 40},
        {"slow mode of exactly 10 %", joined(around(100, 180), around(160, 20)), true, true, 180},
        {"slow mode of 9 %", joined(around(100, 182), around(160, 18)), false, false, 0},
        {"quiet mode of 9 values", joined(around(100, 9), around(160, 36)), true, false, 9},
        {"quiet mode of 10 values", joined(around(100, 10), around(160, 40)), true, true, 10},
        {"modes 0.8 % apart, each 0.02 % wide",
         joined(std::vector<double>(50, 100), std::vector<double>(50, 100.8)), false, false, 0},
        {"modes 1.2 % apart, each sharp",
         joined(std::vector<double>(50, 100), std::vector<double>(50, 101.2)), true, true, 50},
        {"modes 5 % apart, each 1 % wide", joined(around(100, 100), around(105, 100)), false, false, 0},
    };
    for (const auto &c : cases) {
        const Modes modes = find_modes(c.values);
        EXPECT_EQ(modes.bimodal, c.bimodal) << c.name;
        EXPECT_EQ(modes.quiet_found, c.quiet_found) << c.name;
        // A row with one mode has no split, so its quiet count of 0 is not compared.
        if (c.bimodal) {
            EXPECT_EQ(modes.quiet, c.quiet) << c.name;
        }
    }
}

// A slow mode is cut only where the host's signal rose with it: a state of
// the routine's own leaves the watch's reference routine as it was.
TEST(Modes, TheSlowModeIsCutOnlyWhereTheHostWasSlowerInIt) {
    // 150 quiet samples at 100, 50 slow at 160 (+60 %), the slow ones last.
    const std::vector<double> values = joined(around(100, 150), around(160, 50));
    const Modes modes = find_modes(values);
    ASSERT_TRUE(modes.quiet_found);
    // 150 and 50 must match the sizes joined into values, or the signal no longer lines up with
    // the modes.
    auto host = [](double quiet, double slow) {
        return joined(std::vector<double>(150, quiet), std::vector<double>(50, slow));
    };
    // The cell rises by 60 %: a host going from 10 to 12 rises by 20 %, a third of that, and 10.3
    // by only 3 %.
    const struct {
        const char *name;
        std::vector<double> host;
        bool explained;
    } cases[] = {
        {"the host as slow as the cell", host(10, 16), true},
        {"the host a third of the cell's rise slower", host(10, 12), true},
        {"the host hardly slower", host(10, 10.3), false},
        {"the host the same", host(10, 10), false},
        {"no signal", {}, true},
        {"a signal of another length", std::vector<double>(10, 10), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(host_explains(values, modes, c.host), c.explained) << c.name;
    // No quiet mode: nothing is cut, nothing to explain.
    EXPECT_TRUE(host_explains(values, Modes{}, host(10, 10)));
}

} // namespace
