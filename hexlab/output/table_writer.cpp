#include "hexlab/analysis/report.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/aligned_text.h"
#include "hexlab/text/terminal_text.h"

#include <algorithm>

namespace {

// The placement columns of a row: min, median and max over the placements,
// in cycles, and their spread; a mark for each placement that was wrong.
void add_placement_columns(const Report &report, std::size_t routine, std::size_t text,
                           std::vector<std::string> &row, std::string &marks) {
    const PlacementFigures &figures = report.placements[routine][text];
    if (figures.timed == 0) {
        row.insert(row.end(), {"-", "-", "-", "-"});
    } else {
        const Calibration &calibration = report.calibration;
        row.insert(row.end(),
                   {cycles_text(figures.minimum, calibration), cycles_text(figures.median, calibration),
                    cycles_text(figures.maximum, calibration), err_text(figures.spread_percent)});
    }
    for (const std::string &placement : figures.wrong)
        marks += (marks.empty() ? "" : ", ") + ("copy WRONG at " + placement);
}

std::string name_of(const Report &report, std::size_t routine) {
    return report.measurement.routines[routine]->name;
}

// The figure that ranked a routine on a text: its estimate as built, or the
// median over its placements.
double ranked_ticks(const Report &report, std::size_t routine, std::size_t text) {
    double ticks = 0;
    ranking_ticks(report, routine, text, ticks);
    return ticks;
}

// Who is fastest on a text, and by what factor over the next rank.
std::string fastest_line(const Report &report, std::size_t text, const std::vector<Ranked> &ranked) {
    const std::string quoted = in_quotes_shortened(report.options.texts[text].bytes, 40);
    if (text < report.resolution.coarse.size() && report.resolution.coarse[text])
        return quoted + ": not ranked, the counter's step is too coarse for these calls per sample";
    if (ranked.empty()) return quoted + ": nothing timed";
    std::string leaders;
    std::size_t next = 0;
    for (; next < ranked.size() && ranked[next].rank == 1; ++next)
        leaders += (next == 0 ? "" : " = ") + name_of(report, ranked[next].contestant);
    const Calibration &calibration = report.calibration;
    const double best = ranked_ticks(report, ranked[0].contestant, text);
    std::string line = quoted + ": fastest " + leaders + " (" + cycles_text(best, calibration) + ")";
    if (next > 1) line += ", tied";
    if (next < ranked.size()) {
        const double second = ranked_ticks(report, ranked[next].contestant, text);
        line += ", then " + name_of(report, ranked[next].contestant) + " (" +
                cycles_text(second, calibration) + ")";
        // A factor over a cost near zero says nothing: below one cycle (or
        // tick, uncalibrated) the difference is given instead.
        const double unit = unit_ticks(calibration);
        if (best >= unit)
            line += formatted(": %.2fx", second / best);
        else
            line += ": " + cycles_text(second - best, calibration) +
                    (calibration.usable() ? " cycles" : " ticks") + " more";
    }
    return line;
}

// Each routine's figure per launch on the first text, with the spreads
// within and between the launches: how far one launch alone can be trusted.
std::string launch_lines(const Report &report) {
    if (!report.launches || report.options.texts.empty()) return "";
    const Measurement &measurement = report.measurement;
    const std::string quoted = in_quotes_shortened(report.options.texts[0].bytes, 40);
    std::string text = "\r\n";
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        const LaunchFigure &figure = report.launches->figures[routine][0];
        if (figure.launches_counted == 0) continue;
        text += "launches of " + name_of(report, routine) + " on " + quoted + ":";
        for (std::size_t launch = 0; launch < figure.launch_figures.size(); ++launch) {
            text += ' ';
            text += formatted("%.2f", figure.launch_figures[launch]);
            if (report.launches->levels.left_out[launch]) text += '*';
        }
        text += " (within " + formatted("%.2f%%", figure.within_percent) + ", between " +
                formatted("%.2f%%", figure.between_percent) + ")" +
                (figure.in_states() ? "; " + states_text(figure) : "") + "\r\n";
    }
    return text +
           "cycles per launch; within: median half-width of a launch's own 95% interval; between: (max - "
           "min) / figure over the launches counted; * left out\r\n";
}

} // namespace

namespace {

// The ranked rows of the loop ranked first (throughput rows come before
// latency rows): the fastest line compares like with like.
std::vector<Ranked> first_loop(const Report &report, const std::vector<Ranked> &ranked) {
    if (ranked.empty()) return ranked;
    const auto latency = [&](const Ranked &row) {
        return is_latency_row(report.measurement.routines[row.contestant]->name);
    };
    std::vector<Ranked> rows;
    for (const Ranked &row : ranked)
        if (latency(row) == latency(ranked.front())) rows.push_back(row);
    return rows;
}

// The header's facts, a line each, their values aligned.
std::string header_lines(const Report &report) {
    std::vector<std::vector<std::string>> header;
    for (const HeaderFact &fact : header_facts(report))
        header.push_back({fact.name + ":", fact.text});
    return aligned(header, {true, true}) + "\r\n";
}

// The two lines of column heads, with the ratio and placement columns
// where the run has them.
std::vector<std::vector<std::string>> column_heads(const Report &report) {
    const std::string figure(estimator_name(report.options.estimator));
    std::vector<std::vector<std::string>> rows = {
        {"rank", "contestant", "text", figure, "", "min", figure, "min", "err%", "out", "to the", "instr",
         "IPC", ""},
        {"", "", "", "cycles", "", "cycles", "ticks", "ticks", "", "", "limit", "/call", ""},
    };
    if (!report.relative.empty()) {
        rows[0].insert(rows[0].end() - 1, "ratio");
        rows[1].insert(rows[1].end() - 1, "to " + report.options.relative_to);
    }
    if (report.options.placements) {
        rows[0].insert(rows[0].end() - 1, {"placed", "placed", "placed", "spread%"});
        rows[1].insert(rows[1].end() - 1, {"min", "median", "max", ""});
    }
    return rows;
}

// Which columns are aligned left, in the order of the column heads.
std::vector<bool> columns_left(const Report &report) {
    std::vector<bool> left{false, true,  true,  false, true,  false, false,
                           false, false, false, true,  false, false};
    if (!report.relative.empty()) left.push_back(false);
    if (report.options.placements) left.insert(left.end(), {false, false, false, false});
    left.push_back(true);
    return left;
}

// One ranked routine's row on a text, its marks last.
std::vector<std::string> routine_row(const Report &report, const std::string &rank, std::size_t routine,
                                     std::size_t text_index) {
    const Calibration &calibration = report.calibration;
    const Cell &cell = report.measurement.cells[routine][text_index];
    const CellCost &cost = report.costs[routine][text_index];
    std::vector<std::string> row{rank,
                                 name_of(report, routine),
                                 in_quotes_shortened(report.options.texts[text_index].bytes, 40),
                                 cycles_text(cost.estimate.estimate, calibration),
                                 plus_minus_text(cost.estimate, calibration),
                                 cycles_text(cost.ticks.minimum, calibration),
                                 formatted("%.2f", cost.estimate.estimate),
                                 formatted("%.2f", cost.ticks.minimum),
                                 err_text(cost.ticks.err_percent),
                                 std::to_string(cost.outliers),
                                 limit_text(report, routine, text_index),
                                 instructions_text(cell),
                                 instructions_per_cycle_text(report, routine, text_index)};
    std::string marks = row_marks(report, routine, text_index);
    if (!report.relative.empty()) row.push_back(ratio_text(report.relative[routine][text_index]));
    if (report.options.placements) add_placement_columns(report, routine, text_index, row, marks);
    row.push_back(marks);
    return row;
}

// The column heads, then per text its ranked rows and a row per wrong result.
std::vector<std::vector<std::string>> table_rows(const Report &report) {
    std::vector<std::vector<std::string>> rows = column_heads(report);
    for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index) {
        for (const auto &[rank, routine] : table_order(report, text_index))
            rows.push_back(routine_row(report, rank, routine, text_index));
        const std::string quoted = in_quotes_shortened(report.options.texts[text_index].bytes, 40);
        for (std::size_t routine = 0; routine < report.measurement.routines.size(); ++routine) {
            const Cell &cell = report.measurement.cells[routine][text_index];
            if (cell.wrong()) rows.push_back({"", name_of(report, routine), quoted, wrong_text(cell)});
        }
    }
    return rows;
}

std::string fastest_lines(const Report &report) {
    std::string text;
    for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index)
        text += fastest_line(report, text_index, first_loop(report, report.rankings[text_index])) + "\r\n";
    return text;
}

// The texts where the --relative-to routine's figure is too small to divide by.
std::string no_ratio_lines(const Report &report) {
    std::string text;
    for (std::size_t text_index = 0; text_index < report.reference_near_zero.size(); ++text_index)
        if (report.reference_near_zero[text_index])
            text += "no ratio to " + escaped(report.options.relative_to) + " on " +
                    in_quotes_shortened(report.options.texts[text_index].bytes, 40) +
                    ": its figure there is under one " + (report.calibration.usable() ? "cycle" : "tick") +
                    ", and a ratio to it says nothing\r\n";
    return text;
}

// The texts where the limit's figure is too small to divide by, for the
// column's differences in place of factors.
std::string limit_near_zero_lines(const Report &report) {
    std::string text;
    for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index) {
        const bool near_zero = std::any_of(report.limits.begin(), report.limits.end(), [&](const auto &row) {
            return text_index < row.size() && row[text_index].limit && row[text_index].limit_near_zero;
        });
        if (near_zero)
            text += "to the limit on " + in_quotes_shortened(report.options.texts[text_index].bytes, 40) +
                    ": the limit's figure is under one " + (report.calibration.usable() ? "cycle" : "tick") +
                    ", so the column gives the difference, not a factor\r\n";
    }
    return text;
}

} // namespace

std::string table_text(const Report &report) {
    return header_lines(report) + aligned(table_rows(report), columns_left(report)) + "\r\n" +
           fastest_lines(report) + no_ratio_lines(report) + limit_near_zero_lines(report) +
           launch_lines(report);
}
