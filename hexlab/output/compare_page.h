// hexlab compare's HTML page: the lines and the table of its text output,
// and a forest plot of every row's change with its interval.
#pragma once

#include "hexlab/analysis/intervals.h"
#include "hexlab/results/compare_rules.h"

#include <optional>
#include <string>
#include <vector>

struct ComparePageRow {
    std::string routine, text;      // as the files hold them
    std::vector<std::string> cells; // the text table's row
    Change change;                  // no degrees of freedom: none
    ChangeVerdict verdict = ChangeVerdict::cannot_judge;
    // Slower or faster although the files say its code is the same bytes.
    bool moved_without_code_change = false;
};

struct ComparePage {
    std::string old_path, new_path;
    std::vector<std::string> lines_above; // the text output's, without their line ends
    std::vector<std::string> columns;     // the text table's heading
    std::vector<ComparePageRow> rows;
    std::vector<std::string> lines_below;
    double threshold_percent = 1; // within it a change is "same"
    std::optional<double> fail_above;
};

std::string compare_html(const ComparePage &page);
