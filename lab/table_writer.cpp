/*
 * Lays the report out as one string: header facts, a table of costs, then a closing line for each
 * text that names its fastest contestants. Table rows and closing lines read the same rankings,
 * whose contestant number indexes the routines, the cells and the costs alike, so those must share
 * one order. Cells with a wrong value get a row of their own after the ranked rows of their text.
 */
#include "lab/aligned_text.h"
#include "lab/header_facts.h"
#include "lab/report_format.h"
#include "lab/texts.h"
#include "lab/writers.h"
#include "verification/verify.h"

#include <algorithm>

namespace {

// Joins the marks that apply in a fixed order, as in "unstable, busy"; the text is empty when none
// does. A cell without an expected value counts as unchecked.
std::string marks_of(const Cell &cell, const CellCost &cost) {
    std::vector<std::string> marks;
    if (cost.ticks.unstable) marks.push_back("unstable");
    if (cost.few_quiet) marks.push_back("busy");
    if (!cell.expected) marks.push_back("unchecked");
    std::string text;
    for (const std::string &mark : marks)
        text += (text.empty() ? "" : ", ") + mark;
    return text;
}

std::string name_of(const Report &report, std::size_t routine) {
    return report.measurement.routines[routine]->name;
}

// Who is fastest on a text, and by what factor over the next rank.
std::string fastest_line(const Report &report, std::size_t text, const std::vector<Ranked> &ranked) {
    const std::string quoted = in_quotes(report.options.texts[text].bytes);
    if (ranked.empty()) return quoted + ": nothing timed";
    std::string leaders;
    std::size_t next = 0;
    // Relies on the ranking being cheapest first: the loop stops at the first contestant beyond
    // rank 1, so next ends up both as the number of tied leaders and as the index of the
    // runner-up.
    for (; next < ranked.size() && ranked[next].rank == 1; ++next)
        leaders += (next == 0 ? "" : " = ") + name_of(report, ranked[next].contestant);
    const Calibration &calibration = report.calibration;
    const double best = report.costs[ranked[0].contestant][text].estimate.estimate;
    std::string line = quoted + ": fastest " + leaders + " (" + cycles_text(best, calibration) + ")";
    if (next > 1) line += ", tied";
    if (next < ranked.size()) {
        const double second = report.costs[ranked[next].contestant][text].estimate.estimate;
        line += ", then " + name_of(report, ranked[next].contestant) + " (" +
                cycles_text(second, calibration) + ")";
        // The factor is taken from the ticks, not the printed cycles: 150 against 100 gives 1.50x.
        // With a best of zero or less there is nothing to divide by, so the factor is left out.
        if (best > 0) line += formatted(": %.2fx", second / best);
    }
    return line;
}

} // namespace

std::string table_text(const Report &report) {
    std::string text;
    std::vector<std::vector<std::string>> header;
    for (const HeaderFact &fact : header_facts(report))
        header.push_back({fact.name + ":", fact.text});
    text += aligned(header, {true, true}) + "\r\n";

    const Calibration &calibration = report.calibration;
    const std::string figure = report.options.estimator == Estimator::low ? "low" : "median";
    // Two heading rows, the name above its unit. The columns without a name hold the plus-minus
    // figure and the marks.
    std::vector<std::vector<std::string>> rows = {
        {"rank", "contestant", "text", figure, "", "min", figure, "min", "err%", "out", ""},
        {"", "", "", "cycles", "", "cycles", "ticks", "ticks", "", "", ""},
    };
    const Measurement &measurement = report.measurement;
    // A report that carries no rankings gets them worked out here from its costs.
    const auto rankings = report.rankings.empty() ? rank_texts(report.costs) : report.rankings;
    for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index) {
        const std::string quoted = in_quotes(report.options.texts[text_index].bytes);
        for (const Ranked &ranked : rankings[text_index]) {
            const Cell &cell = measurement.cells[ranked.contestant][text_index];
            const CellCost &cost = report.costs[ranked.contestant][text_index];
            rows.push_back(
                {std::to_string(ranked.rank), name_of(report, ranked.contestant), quoted,
                 cycles_text(cost.estimate.estimate, calibration),
                 plus_minus_text(cost.estimate, calibration), cycles_text(cost.ticks.minimum, calibration),
                 formatted("%.2f", cost.estimate.estimate), formatted("%.2f", cost.ticks.minimum),
                 err_text(cost.ticks.err_percent), std::to_string(cost.outliers), marks_of(cell, cost)});
        }
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            const Cell &cell = measurement.cells[routine][text_index];
            // This row ends after four entries: the rank stays blank and the message stands in the
            // first figure column in place of the costs.
            if (cell.wrong())
                rows.push_back({"", name_of(report, routine), quoted,
                                "WRONG: " + hex32(cell.value) + ", expected " + hex32(*cell.expected)});
        }
    }
    // The flags go by position, one for each of the eleven columns, so a new column needs an entry
    // here, in both heading rows and in the ranked rows.
    text += aligned(rows, {false, true, true, false, true, false, false, false, false, false, true});
    text += "\r\n";
    for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index)
        text += fastest_line(report, text_index, rankings[text_index]) + "\r\n";
    return text;
}
