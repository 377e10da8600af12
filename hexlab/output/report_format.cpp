/*
 * Turns single figures of a report into the short texts its writers show, and puts a table's rows
 * in order. The functions keep no state, and most give a placeholder such as "-" or an empty
 * string where a figure is absent. row_marks builds on marks_of, which takes the launches' levels
 * from states_text, and adds dispatch_mark. The routine and text arguments are indexes into the
 * report's tables; table_order returns such routine indexes, which can be passed on to the
 * functions that take one.
 */
#include "hexlab/output/report_format.h"
#include "hexlab/analysis/report.h"
#include "hexlab/measure/vector_state.h"
#include "hexlab/system/dispatch_width.h"
#include "reference/hex_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

// A failed insertion leaves its error bit set in the stream, so this one test at the end covers
// the writes made before it, as long as nobody clears the state in between.
std::string whole_text(const std::ostringstream &out) {
    if (!out) throw std::length_error("a result file larger than one string can hold");
    return out.str();
}

std::string err_text(double err_percent) {
    // NaN has to be caught first: isfinite is false for it too, and it would read "inf".
    if (std::isnan(err_percent)) return "n/a";
    return std::isfinite(err_percent) ? formatted("%.2f%%", err_percent) : "inf";
}

std::string cycles_text(double ticks, const Calibration &calibration) {
    // The median divides below, so a calibration without samples leaves here. With a median of 1.5
    // ticks per cycle, 300 ticks read "200.00" when the calibration is usable and "~200" when not.
    if (calibration.ticks_per_cycle.empty()) return "-";
    const double cycles = ticks / calibration.summary.median;
    return calibration.usable() ? formatted("%.2f", cycles) : formatted("~%.0f", cycles);
}

std::string plus_minus_text(const Interval &interval, const Calibration &calibration) {
    // Too few samples for the confidence asked: there is no interval to show.
    if (calibration.ticks_per_cycle.empty() || !interval.exact) return "";
    // The same divisor and the same choice of decimals as in cycles_text, so that the two can
    // stand side by side; a change to one belongs in the other.
    const double cycles = interval.reach() / calibration.summary.median;
    return calibration.usable() ? formatted("\u00b1%.2f", cycles) : formatted("\u00b1%.0f", cycles);
}

std::string wrong_text(const Cell &cell) {
    // The failure goes first because the line below reads cell.expected without a test: a cell
    // passed here needs a failure text or an expected value.
    if (!cell.failure.empty()) return "WRONG: " + cell.failure;
    return "WRONG: " + hex32(cell.value) + ", expected " + hex32(*cell.expected);
}

std::string states_text(const LaunchFigure &figure) {
    if (!figure.in_states()) return "";
    static const char *const counts[] = {"two", "three", "four", "five"};
    // The words start at two, hence the offset: 2 states take counts[0], while 6 give 4, past the
    // last word, and are written as "6". The subtraction is unsigned and relies on at least one
    // level; exactly one would wrap to a huge number and also be written in digits.
    const std::size_t states = figure.states.size();
    std::string text =
        (states - 2 < std::size(counts) ? std::string(counts[states - 2]) : std::to_string(states)) +
        " states: ";
    for (std::size_t at = 0; at < states; ++at) {
        const LaunchState &state = figure.states[at];
        text +=
            (at == 0 ? "" : ", ") + formatted("%.2f", state.figure) + " in " + std::to_string(state.launches);
        // The total is named once, after the first level; the later ones give their own launches
        // only.
        if (at == 0) text += " of " + std::to_string(figure.launches_counted) + " launches";
    }
    return text;
}

std::string serialisation_text(bool rdtscp_used) {
    return rdtscp_used
               ? "CPUID, the loop untimed, LFENCE, RDTSC before the loop; RDTSCP, CPUID after it"
               : "CPUID, the loop untimed, LFENCE, RDTSC before the loop; CPUID, RDTSC after it (no RDTSCP)";
}

std::string vector_state_text(std::uint32_t cleared_states) {
    if (cleared_states == 0) return "as each routine leaves it (the system saves no AVX state)";
    // A bit outside avx_state is enough for the longer wording.
    const bool avx512 = (cleared_states & ~avx_state) != 0;
    return std::string(avx512 ? "AVX and AVX-512" : "AVX") +
           " registers put in their initial state (XRSTOR) before each sample";
}

std::string limit_text(const Report &report, std::size_t routine, std::size_t text) {
    // The row is checked before the column is read, so a report without limits gives "-" here.
    if (routine >= report.limits.size() || text >= report.limits[routine].size()) return "-";
    const LimitDistance &distance = report.limits[routine][text];
    if (!distance.limit) return "-";
    // Comes before the comparisons below, so the limit itself never shows a distance to itself.
    if (*distance.limit == routine) return "limit";
    // Dividing by a figure near zero would blow up the ratio, so the difference is shown: 3 ticks
    // more at a median of 1.5 ticks per cycle read "+2.00 cycles".
    if (distance.limit_near_zero)
        return report.calibration.usable()
                   ? formatted("%+.2f cycles", distance.ticks_more / report.calibration.summary.median)
                   : formatted("%+.0f ticks", distance.ticks_more);
    if (distance.ratio.samples == 0) return "-";
    const Figure &ratio = distance.ratio;
    const std::string value = "x " + formatted("%.2f", ratio.value);
    // Without degrees of freedom there is no interval to quote, and the ratio stands alone.
    if (ratio.degrees_of_freedom <= 0) return value;
    // The interval need not be symmetric, so the wider side is given: 1.80 within 1.76 to 1.85
    // reads "x 1.80 ±0.05".
    return value + " \u00b1" + formatted("%.2f", std::max(ratio.value - ratio.low, ratio.high - ratio.value));
}

std::string instructions_text(const Cell &cell) {
    return cell.instructions ? std::to_string(*cell.instructions) : "-";
}

std::string instructions_per_cycle_text(const Report &report, std::size_t routine, std::size_t text) {
    if (routine >= report.instructions_per_cycle.size() ||
        text >= report.instructions_per_cycle[routine].size())
        return "-";
    const std::optional<double> &rate = report.instructions_per_cycle[routine][text];
    return rate ? formatted("%.2f", *rate) : "-";
}

std::string dispatch_mark(const Report &report, std::size_t routine, std::size_t text) {
    const std::optional<DispatchWidth> width = dispatch_width(report.facts.processor);
    if (!width || routine >= report.instructions_per_cycle.size() ||
        text >= report.instructions_per_cycle[routine].size())
        return "";
    const std::optional<double> &rate = report.instructions_per_cycle[routine][text];
    // The comparison is strict: a rate of exactly the width gets no mark.
    if (!rate || *rate <= width->per_cycle) return "";
    return "IPC above the dispatch width of " + std::to_string(width->per_cycle);
}

std::string ratio_text(const Figure &ratio) {
    if (ratio.samples == 0) return "-";
    return formatted("%.3f", ratio.value) + " \u00b1" +
           formatted("%.3f", std::max(ratio.value - ratio.low, ratio.high - ratio.value));
}

// The marks are gathered in a fixed order and joined at the end, so that none has to know whether
// another came before it. An empty result means the cell has nothing to point out.
std::string marks_of(const Cell &cell, const CellCost &cost, const LaunchFigure *launches) {
    std::vector<std::string> marks;
    if (launches && launches->in_states()) marks.push_back(states_text(*launches));
    if (cost.ticks.unstable) marks.push_back("unstable");
    if (cost.few_quiet) marks.push_back("busy");
    // Modes the host does not explain are tested first; the branch after it therefore deals only
    // with those the host does explain, where slow samples were left out if a quiet mode was
    // found.
    if (cost.modes.bimodal && !cost.modes.host_explained)
        marks.push_back("bimodal: two states of its own (" + formatted("%+.0f%%", cost.modes.slow_percent) +
                        "), both counted: not the host's slow state alone");
    else if (cost.modes.bimodal)
        marks.push_back(cost.modes.quiet_found
                            ? "bimodal: quiet mode, " + std::to_string(cost.mode_left_out) + " slow (" +
                                  formatted("%+.0f%%", cost.modes.slow_percent) + ") left out"
                            : "bimodal: no quiet mode");
    if (!cell.expected) marks.push_back("unchecked");
    std::string text;
    for (const std::string &mark : marks)
        text += (text.empty() ? "" : ", ") + mark;
    return text;
}

std::string row_marks(const Report &report, std::size_t routine, std::size_t text) {
    // Points into the report, or is null when it holds no launches; marks_of accepts both. The
    // indexes are not checked here, so they must lie within the report's cells and costs.
    const LaunchFigure *launches = report.launches ? &report.launches->figures[routine][text] : nullptr;
    std::string marks =
        marks_of(report.measurement.cells[routine][text], report.costs[routine][text], launches);
    if (const std::string mark = dispatch_mark(report, routine, text); !mark.empty())
        marks += (marks.empty() ? "" : ", ") + mark;
    return marks;
}

std::vector<std::pair<std::string, std::size_t>> table_order(const Report &report, std::size_t text) {
    // The ranked routines first, cheapest first; then any timed routine
    // the ranking leaves out (one not placed, with --rank-by placements).
    std::vector<std::pair<std::string, std::size_t>> order;
    for (const Ranked &ranked : report.rankings[text])
        order.push_back({std::to_string(ranked.rank), ranked.contestant});
    // Adds what the ranking lacks, in routine order. If the ranking holds routines 2 and 0, and 3
    // was timed but 1 was not, the rows are 2, 0, 3 with "-" as the rank of 3, and 1 is absent.
    for (std::size_t routine = 0; routine < report.measurement.routines.size(); ++routine)
        if (report.costs[routine][text].timed &&
            std::none_of(order.begin(), order.end(), [&](const auto &row) { return row.second == routine; }))
            order.push_back({"-", routine});
    return order;
}
