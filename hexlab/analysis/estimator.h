// Which figure a cell is given, as the command line, the analysis and the
// writers name it.
#pragma once

#include <string_view>

// The median, or a low quantile that a slow spell in a minority of rounds
// moves less.
enum class Estimator { median, low };

constexpr double low_quantile = 0.1;

constexpr double estimator_quantile(Estimator estimator) {
    return estimator == Estimator::low ? low_quantile : 0.5;
}

// The estimator's name, as --estimator takes it and the results show it.
constexpr std::string_view estimator_name(Estimator estimator) {
    return estimator == Estimator::low ? "low" : "median";
}

constexpr Estimator estimators[] = {Estimator::median, Estimator::low};
