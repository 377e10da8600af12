/*
 * Renders one report as Markdown: an escaped paragraph that explains the figures, a table with a
 * row per routine and a column per text, then a paragraph for each of the measurement's own
 * routines. markdown_text drives the work and asks cell_text for each table entry, which joins
 * what the report's separate tables say about one routine on one text. Those tables are parallel,
 * so a pair of indices must mean the same routine and text in each. The report is only read.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/own_routine_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/markdown.h"
#include "hexlab/text/terminal_text.h"

#include <optional>

namespace {

// The first fact with exactly this name wins. An absent name gives an empty string, so the
// paragraph keeps its wording with a gap where the fact would stand.
std::string fact_text(const std::vector<HeaderFact> &facts, const std::string &name) {
    for (const HeaderFact &fact : facts)
        if (fact.name == name) return fact.text;
    return "";
}

// A routine's rank among the routines timed on a text, 1 the fastest; none
// where the report does not rank it.
std::optional<std::size_t> rank_of(const Report &report, std::size_t routine, std::size_t text) {
    // The rankings may cover fewer texts than the report, so the index is checked before use.
    if (text >= report.rankings.size()) return std::nullopt;
    for (const Ranked &ranked : report.rankings[text])
        if (ranked.contestant == routine) return ranked.rank;
    return std::nullopt;
}

std::string cell_text(const Report &report, std::size_t routine, std::size_t text) {
    const Cell &cell = report.measurement.cells[routine][text];
    // A wrong cell ends here, so no speed or rank stands beside a wrong answer.
    if (cell.wrong()) return wrong_text(cell);
    const CellCost &cost = report.costs[routine][text];
    // An untimed cell stays blank; without a figure the marks below would describe nothing.
    if (!cost.timed) return "";
    std::string entry = cycles_text(cost.estimate.estimate, report.calibration);
    if (const auto rank = rank_of(report, routine, text)) entry += " (#" + std::to_string(*rank) + ")";
    // Once this table is not empty it is indexed without a check, so it needs an entry for each
    // timed routine and text.
    if (!report.relative.empty()) entry += " [" + ratio_text(report.relative[routine][text]) + "]";
    // A dash from limit_text means there is nothing to show, and it is dropped rather than placed
    // in the middle of an entry. The IPC below is treated the same way.
    if (const std::string limit = limit_text(report, routine, text); limit != "-") entry += " " + limit;
    if (report.launches && report.launches->figures[routine][text].in_states())
        entry += ", " + states_text(report.launches->figures[routine][text]);
    if (cost.ticks.unstable) entry += " unstable";
    if (!cell.expected) entry += " unchecked";
    if (cell.instructions) entry += "; " + instructions_text(cell) + " instr";
    if (const std::string rate = instructions_per_cycle_text(report, routine, text); rate != "-")
        entry += ", IPC " + rate;
    return entry;
}

} // namespace

std::string markdown_text(const Report &report) {
    const std::vector<HeaderFact> facts = header_facts(report);
    // The paragraph is escaped as a whole, and the blank line that ends it is added outside the
    // escaping. A report without launch data counts as one launch.
    std::string text =
        markdown_escaped(
            "hexlab on " + fact_text(facts, "processor") + ", " +
            std::string(estimator_name(report.options.estimator)) +
            (report.options.estimator == Estimator::low ? " (10th percentile)" : "") +
            " core cycles per call" +
            (report.options.code_at == CodeAt::drawn
                 ? " (contestants: the mean over their code drawn at line+0, +16, +32 and +48; see code at)"
                 : "") +
            "; calibration: " + fact_text(facts, "calibration") +
            "; launches: " + std::to_string(report.launches ? report.launches->launches.size() : 1) +
            (report.relative.empty()
                 ? ""
                 : "; in brackets: the median per-round ratio to " + report.options.relative_to +
                       " with its " + formatted("%.0f%% interval", 100 * interval_confidence)) +
            "; x: the median per-round ratio to the fastest verified routine of its family on the text "
            "(the limit), with the half-width of its " +
            formatted("%.0f%% interval", 100 * interval_confidence) +
            ", or +N cycles more than the limit where its figure is under one cycle"
            "; instr: instructions per call, single-stepped; IPC: instructions per call over cycles per "
            "call, none under one cycle; dispatch width: " +
            fact_text(facts, "dispatch width")) +
        "\n\n";
    // Both the header and the inner loop below follow the order of these texts, which keeps each
    // cell under its own heading.
    const auto &texts = report.options.texts;
    std::vector<std::string> header{"contestant"};
    for (const LabText &lab_text : texts)
        header.push_back(in_quotes(lab_text.bytes));
    std::vector<std::vector<std::string>> rows;
    const Measurement &measurement = report.measurement;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        std::vector<std::string> row{measurement.routines[routine]->name};
        for (std::size_t text_index = 0; text_index < texts.size(); ++text_index)
            row.push_back(cell_text(report, routine, text_index));
        rows.push_back(std::move(row));
    }
    text += markdown_table(header, rows);
    // The newline on both sides leaves a blank line between two of these texts, so Markdown keeps
    // them as separate paragraphs.
    for (const OwnRoutine &routine : measurement.own_routines)
        text.append("\n").append(markdown_escaped(own_routine_text(routine))).append("\n");
    return text;
}
