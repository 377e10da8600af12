#include "lab/header_facts.h"
#include "lab/placement_figures.h"
#include "lab/report_format.h"
#include "lab/texts.h"
#include "lab/writers.h"
#include "reference/hex_text.h"

#include <algorithm>

namespace {

// Columns padded to their widest entry, left-aligned where `left` says so,
// else right-aligned. The last entry of a row shorter than the rest runs on
// unpadded and widens nothing.
std::string aligned(const std::vector<std::vector<std::string>> &rows, const std::vector<bool> &left) {
    std::size_t columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    for (const auto &row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            if (row.size() == columns || column + 1 < row.size())
                widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string &entry = row[column];
            const std::string pad(widths[column] - std::min(widths[column], entry.size()), ' ');
            if (column > 0) line += "  ";
            if (row.size() < columns && column + 1 == row.size())
                line += entry;
            else if (column < left.size() && left[column])
                line += entry + pad;
            else
                line += pad + entry;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\r\n";
    }
    return text;
}

// The placement columns of a row: min, median and max over the placements,
// in cycles, and their spread; a mark for each placement that was wrong.
void add_placement_columns(const Report &report, std::size_t routine, std::size_t text,
                           std::vector<std::string> &row, std::string &marks) {
    const PlacementFigures figures = placement_figures(report, routine, text);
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

} // namespace

std::string table_text(const Report &report) {
    std::string text;
    std::vector<std::vector<std::string>> header;
    for (const HeaderFact &fact : header_facts(report))
        header.push_back({fact.name + ":", fact.text});
    text += aligned(header, {true, true}) + "\r\n";

    const Calibration &calibration = report.calibration;
    std::vector<std::vector<std::string>> rows = {
        {"contestant", "text", "median", "min", "median", "min", "err%", ""},
        {"", "", "cycles", "cycles", "ticks", "ticks", "", ""},
    };
    const bool placed = report.options.placements;
    if (placed) {
        rows[0].insert(rows[0].end() - 1, {"placed", "placed", "placed", "spread%"});
        rows[1].insert(rows[1].end() - 1, {"min", "median", "max", ""});
    }
    const Measurement &measurement = report.measurement;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index) {
            const Cell &cell = measurement.cells[routine][text_index];
            const CellCost &cost = report.costs[routine][text_index];
            std::vector<std::string> row{std::string(measurement.routines[routine]->name),
                                         in_quotes_shortened(report.options.texts[text_index].bytes, 40)};
            if (cell.wrong()) {
                row.push_back("WRONG: " + hex32(cell.value) + ", expected " + hex32(*cell.expected));
            } else {
                std::string marks = cost.ticks.unstable ? "unstable" : "";
                if (!cell.expected) marks += marks.empty() ? "unchecked" : ", unchecked";
                row.insert(row.end(),
                           {cycles_text(cost.ticks.median, calibration),
                            cycles_text(cost.ticks.minimum, calibration),
                            formatted("%.2f", cost.ticks.median), formatted("%.2f", cost.ticks.minimum),
                            err_text(cost.ticks.err_percent)});
                if (placed) add_placement_columns(report, routine, text_index, row, marks);
                row.push_back(marks);
            }
            rows.push_back(std::move(row));
        }
    }
    std::vector<bool> left{true, true, false, false, false, false, false};
    if (placed) left.insert(left.end(), {false, false, false, false});
    left.push_back(true);
    return text + aligned(rows, left);
}
