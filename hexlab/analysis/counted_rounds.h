// Which rounds' samples count for a figure, and the values of those.
#pragma once

#include <cstddef>
#include <vector>

// Quiet rounds enough for a run's busy rounds to be told from them: with
// fewer, the header says the machine was busy.
constexpr std::size_t least_quiet_rounds = 30;
// Estimates come from quiet rounds only when at least this many are left,
// and at least least_counted_quiet_share of the rounds; else from all. A
// launch the host slowed for half its rounds still has its quiet ones, and
// counting its busy rounds for want of 30 moved a launch of mrvhtodw0 by
// 2.9 %. The busy rule holds until a slow spell fills about two thirds of
// the rounds (busy_rounds.h); past that its quiet rounds are not quiet, and
// all of them let the launch's level show it slow (launch_figures.h).
constexpr std::size_t least_counted_quiet_rounds = 10;
constexpr double least_counted_quiet_share = 1.0 / 3;

// The rounds that count: the quiet ones when there are enough, else all.
std::vector<bool> counted_rounds(std::size_t rounds, const std::vector<bool> &busy);

// The values at the places `which` marks.
template <typename T>
std::vector<double> selected(const std::vector<T> &values, const std::vector<bool> &which) {
    std::vector<double> out;
    for (std::size_t i = 0; i < values.size() && i < which.size(); ++i)
        if (which[i]) out.push_back(static_cast<double>(values[i]));
    return out;
}
