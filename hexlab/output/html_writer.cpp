/*
 * Turns a finished report into one HTML page: run facts, filter lists, a ranked table, ratios to a
 * chosen routine, a chart of cost by length and a strip chart of the rounds. html_text joins the
 * sections in page order. Costs arrive in ticks and are divided by the Unit that unit_of picks, so
 * table, captions and strips share one unit. For each chart, strip_of gathers values and scales
 * into a Strip, which the write_ functions then draw in layers. Data attributes on rows and charts
 * tie them to the filter lists.
 */
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/html_parts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/svg_parts.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The unit the page's figures are in: core cycles where the calibration
// allows, else time-stamp ticks.
struct Unit {
    // Figures in ticks are divided by this: at 1.25 ticks per unit, 50 ticks show as 40. The
    // default of 1 leaves them as ticks.
    double ticks = 1; // per unit
    bool cycles = false;
    const char *name() const { return cycles ? "cycles" : "ticks"; }
};

// The braces fill Unit by position, so its fields must stay in this order.
Unit unit_of(const Report &report) { return {unit_ticks(report.calibration), report.calibration.usable()}; }

std::string text_shown(const Report &report, std::size_t text) {
    // The result is HTML already, so callers must not escape it again. The text is shortened
    // before it is escaped, since a cut made afterwards could fall inside an entity.
    return html_escaped(in_quotes_shortened(report.options.texts[text].bytes, 40));
}

// The attributes the filter and the tests find a routine's and a text's
// elements by: the names as the JSON holds them.
std::string cell_attributes(const Report &report, std::size_t routine, std::size_t text) {
    // The leading space lets the result follow a tag name or another attribute directly. The whole
    // text goes in, not the shortened one readers see, so long texts with the same start stay
    // apart.
    return " data-routine=\"" + html_escaped(report.measurement.routines[routine]->name) + "\" data-text=\"" +
           html_escaped(escaped(report.options.texts[text].bytes)) + "\"";
}

// `format` is applied to a double, so it needs exactly one floating-point conversion; the default
// turns 3.14159 into 3.14. NaN and infinity become a dash.
std::string fixed(double value, const char *format = "%.2f") {
    return std::isfinite(value) ? formatted(format, value) : "-";
}

std::string header_section(const Report &report) {
    std::string out = "<h2>Run</h2>\n<table class=\"facts\">\n";
    for (const HeaderFact &fact : header_facts(report))
        out += "<tr><td>" + html_escaped(fact.name) + "</td><td>" + html_escaped(fact.text) + "</td></tr>\n";
    return out + "</table>\n";
}

// These strings must equal those in cell_attributes before HTML escaping, or a choice in the lists
// would match no row. html_filters escapes them itself; doing it here too would escape them twice.
std::string filters(const Report &report) {
    std::vector<std::string> routines, texts;
    for (const auto *routine : report.measurement.routines)
        routines.push_back(routine->name);
    for (const auto &text : report.options.texts)
        texts.push_back(escaped(text.bytes));
    return html_filters(routines, texts);
}

// How far the routine is from its family's fastest on the text, which the
// cell names in its title; sorted by the ratio, the limit itself first.
std::string limit_cell(const Report &report, std::size_t routine, std::size_t text) {
    const std::string shown = html_escaped(limit_text(report, routine, text));
    // The limits may cover fewer routines or texts than the measurement, so both indices are
    // checked before use. A cell outside them keeps its text and gets an empty key, which sorts
    // last.
    if (routine >= report.limits.size() || text >= report.limits[routine].size())
        return sorted_cell(shown, "");
    const LimitDistance &distance = report.limits[routine][text];
    // A routine can be its own limit. That case is told apart so that missing ratio samples do not
    // send it to the end of the column.
    const bool own = distance.limit && *distance.limit == routine;
    // Past this test distance.limit is set and may be dereferenced. A routine at 1.8 times its
    // limit then sorts as 1.8, the limit itself as 1, and one whose limit is near zero gets an
    // empty key.
    if (!distance.limit || (!own && !distance.limit_near_zero && distance.ratio.samples == 0))
        return sorted_cell(shown, "");
    // A difference sorts after the factors: the two do not compare.
    const std::string key = own                        ? number_key(1)
                            : distance.limit_near_zero ? ""
                                                       : number_key(distance.ratio.value);
    // Written out instead of calling sorted_cell, because the cell also carries the limit's name
    // in two attributes.
    return "<td data-sort=\"" + key + "\" data-limit=\"" +
           html_escaped(report.measurement.routines[*distance.limit]->name) + "\" title=\"to " +
           html_escaped(report.measurement.routines[*distance.limit]->name) + "\">" + shown + "</td>";
}

// The headings must match the cells of ranking_row one for one and in order. The optional ones
// must be tested as optional_cells tests them, or the rows shift against their headings.
std::string ranking_head(const Report &report) {
    const std::string figure = html_escaped(std::string(estimator_name(report.options.estimator)));
    std::string out = "<h2>Ranking</h2>\n<p>" + figure + " in " + unit_of(report).name() +
                      " per call with its " + formatted("%.0f%%", 100 * interval_confidence) +
                      " interval; busy: rounds left out as busy; instr /call: instructions per call, "
                      "single-stepped; IPC: that over cycles per call, none under one cycle. Click a column "
                      "to sort.</p>\n"
                      "<table class=\"sortable\" id=\"ranking\">\n<thead><tr><th>rank</th>"
                      "<th class=\"name\">routine</th><th class=\"name\">text</th><th>" +
                      figure + "</th><th>low</th><th>high</th><th>min</th><th>" + figure +
                      " ticks</th><th>err%</th><th>out</th><th>busy</th><th>to the limit</th>"
                      "<th>instr /call</th><th>IPC</th>";
    if (report.launches) out += "<th>launches between</th><th>states</th>";
    if (!report.relative.empty()) out += "<th>ratio to " + html_escaped(report.options.relative_to) + "</th>";
    return out + "<th class=\"name\">marks</th></tr></thead>\n<tbody>\n";
}

// A cell's figure and its interval, in ticks and in the page's unit.
struct ShownFigure {
    // Kept beside the scaled values because the ticks column shows its estimate, and its exact
    // flag decides whether the bounds are shown.
    Interval interval; // in ticks
    double estimate = 0, low = 0, high = 0;
};

ShownFigure shown_figure(const CellCost &cost, const Unit &unit) {
    // The braces set the first field, the interval. An estimate of 50 ticks at 1.25 ticks per
    // cycle gives shown.estimate 40, while shown.interval.estimate stays 50.
    ShownFigure shown{cost.figure.interval()};
    shown.estimate = shown.interval.estimate / unit.ticks;
    shown.low = shown.interval.low / unit.ticks;
    shown.high = shown.interval.high / unit.ticks;
    return shown;
}

// The figure, its interval, the least sample and the ticks, in that order.
std::string figure_cells(const ShownFigure &shown, const CellCost &cost, const Unit &unit) {
    // Bounds that are not exact show as dashes, and NAN gives them the empty key, so they do not
    // sort by a number the reader cannot see.
    const bool exact = shown.interval.exact;
    return sorted_cell(fixed(shown.estimate), number_key(shown.estimate)) +
           sorted_cell(exact ? fixed(shown.low) : "-", number_key(exact ? shown.low : NAN)) +
           sorted_cell(exact ? fixed(shown.high) : "-", number_key(exact ? shown.high : NAN)) +
           sorted_cell(fixed(cost.ticks.minimum / unit.ticks), number_key(cost.ticks.minimum / unit.ticks)) +
           sorted_cell(fixed(shown.interval.estimate), number_key(shown.interval.estimate));
}

std::string instruction_cells(const Report &report, std::size_t routine, std::size_t text) {
    const Cell &cell = report.measurement.cells[routine][text];
    // Where no rate was worked out, NAN leads to an empty key, so the cell sorts last and is not
    // taken for a zero.
    const std::optional<double> &rate = report.instructions_per_cycle[routine][text];
    return sorted_cell(instructions_text(cell), number_key(cell.instructions ? *cell.instructions : NAN)) +
           sorted_cell(instructions_per_cycle_text(report, routine, text), number_key(rate ? *rate : NAN));
}

// The launches' spread and states, and the ratio, where the run has them.
std::string optional_cells(const Report &report, std::size_t routine, std::size_t text) {
    std::string out;
    if (report.launches) {
        const LaunchFigure &launches = report.launches->figures[routine][text];
        out += sorted_cell(fixed(launches.between_percent) + "%", number_key(launches.between_percent));
        // The key is the number of states, given even where the cell shows a dash.
        out += sorted_cell(launches.in_states() ? html_escaped(states_text(launches)) : "-",
                           std::to_string(launches.states.size()));
    }
    if (!report.relative.empty()) {
        const Figure &ratio = report.relative[routine][text];
        out += sorted_cell(html_escaped(ratio_text(ratio)), number_key(ratio.samples ? ratio.value : NAN));
    }
    return out;
}

std::string ranking_row(const Report &report, const std::string &rank, std::size_t routine,
                        std::size_t text) {
    const Unit unit = unit_of(report);
    const CellCost &cost = report.costs[routine][text];
    const ShownFigure shown = shown_figure(cost, unit);
    // The data attributes hold the figures at full precision in the page's unit. The bounds are
    // written there even when the interval is not exact and the visible cells show dashes. A rank
    // of "-" gets an empty key, so such rows sort last.
    return "<tr class=\"filtered\"" + cell_attributes(report, routine, text) + " data-estimate=\"" +
           number_key(shown.estimate) + "\" data-ci-low=\"" + number_key(shown.low) + "\" data-ci-high=\"" +
           number_key(shown.high) + "\">" + sorted_cell(rank, rank == "-" ? "" : rank) +
           "<td class=\"name\">" + html_escaped(report.measurement.routines[routine]->name) +
           "</td><td class=\"name\">" + text_shown(report, text) + "</td>" + figure_cells(shown, cost, unit) +
           sorted_cell(html_escaped(err_text(cost.ticks.err_percent)), number_key(cost.ticks.err_percent)) +
           sorted_cell(std::to_string(cost.outliers), std::to_string(cost.outliers)) +
           sorted_cell(std::to_string(cost.busy_left_out), std::to_string(cost.busy_left_out)) +
           limit_cell(report, routine, text) + instruction_cells(report, routine, text) +
           optional_cells(report, routine, text) + "<td class=\"marks\">" +
           html_escaped(row_marks(report, routine, text)) + "</td></tr>\n";
}

// The cells whose routine gave a wrong result, as a list under the table.
std::string wrong_list(const Report &report) {
    const Measurement &measurement = report.measurement;
    std::string wrong;
    // Walks the whole grid of cells instead of table_order, so a wrong cell is listed whether or
    // not it has a row in the table.
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            const Cell &cell = measurement.cells[routine][text];
            if (cell.wrong())
                wrong += "<li class=\"filtered wrong\"" + cell_attributes(report, routine, text) + ">" +
                         html_escaped(measurement.routines[routine]->name) + " on " +
                         text_shown(report, text) + ": " + html_escaped(wrong_text(cell)) + "</li>\n";
        }
    return wrong.empty() ? "" : "<ul>\n" + wrong + "</ul>\n";
}

// The ranked table: a row per timed routine and text, in the text table's
// order, every figure in the page's unit with its interval.
std::string ranking_section(const Report &report) {
    std::string out = ranking_head(report);
    // table_order works on one text at a time, so the rows stand in blocks, one per text, until
    // the reader sorts a column.
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        for (const auto &[rank, routine] : table_order(report, text))
            out += ranking_row(report, rank, routine, text);
    return out + "</tbody>\n</table>\n" + wrong_list(report);
}

// With --relative-to: each routine's per-round ratio to that one, a row per
// routine and a column per text.
std::string relative_section(const Report &report) {
    if (report.relative.empty()) return "";
    const std::string to = html_escaped(report.options.relative_to);
    std::string out = "<h2>Relative to " + to + "</h2>\n<p>Each routine's per-round ratio to " + to +
                      " with its " + formatted("%.0f%%", 100 * interval_confidence) +
                      " interval.</p>\n<table class=\"sortable\" id=\"relative\">\n<thead><tr>"
                      "<th class=\"name\">routine</th>";
    // The headings and the cells below run over the same list of texts, which keeps the columns
    // aligned.
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        out += "<th>" + text_shown(report, text) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t routine = 0; routine < report.measurement.routines.size(); ++routine) {
        const std::string name = html_escaped(report.measurement.routines[routine]->name);
        // A row spans all the texts, so it carries a data-routine but no data-text.
        out += "<tr class=\"filtered\" data-routine=\"" + name + "\"><td class=\"name\">" + name + "</td>";
        for (std::size_t text = 0; text < report.options.texts.size(); ++text) {
            const Figure &ratio = report.relative[routine][text];
            out +=
                sorted_cell(html_escaped(ratio_text(ratio)), number_key(ratio.samples ? ratio.value : NAN));
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

// One strip of a routine on a text: its per-round figures in round order,
// coloured by launch, faded where they do not count; the busy rounds as
// red ticks below; the figure as a line over its interval's band; each
// launch's own figure as a ringed dot in the middle of its rounds.
constexpr double strip_width = 420, strip_height = 132;
// The plot area in pixels. The left margin holds the axis labels, which end at 42; the 26 pixels
// below the plot hold the busy band at 114 and the caption at 128.
constexpr double strip_left = 46, strip_right = 412, strip_top = 8, strip_bottom = 106;

// The values at the bottom and top of the plot. high must exceed low, because Strip::y_of divides
// by their difference; the default serves a strip with nothing finite to show.
struct StripRange {
    double low = 0, high = 1;
};

// From 0 (or the lowest few values below it) to above the interval and
// most rounds: a stray slow round must not flatten the strip.
StripRange strip_range(const std::vector<double> &values, double interval_high,
                       const std::vector<double> &launch_figures) {
    // NaN has to go before sorting, as it breaks the ordering std::sort relies on. Infinities
    // would stretch the range without end.
    std::vector<double> finite;
    for (double value : values)
        if (std::isfinite(value)) finite.push_back(value);
    StripRange range;
    if (finite.empty()) return range;
    std::sort(finite.begin(), finite.end());
    // The value at a share of the sorted list, its index rounded down: of 200 values, 0.95 gives
    // index 189 and 0.01 gives index 1. The list must not be empty, or size() - 1 would wrap
    // round.
    const auto at = [&finite](double share) {
        return finite[static_cast<std::size_t>(share * static_cast<double>(finite.size() - 1))];
    };
    // Takes in most rounds, the interval's end passed in and the finite launch figures, so that
    // the marks for these are not pressed against the edge.
    double high = std::max(at(0.95), std::isfinite(interval_high) ? interval_high : 0);
    for (double figure : launch_figures)
        if (std::isfinite(figure)) high = std::max(high, figure);
    range.low = std::min(0.0, at(0.01));
    // The extra 15% leaves room above the highest mark: 0 to 20 becomes 0 to 23. Where the values
    // are all 0 there is no span to widen, and the top becomes 1 to keep high above low.
    range.high = high > range.low ? range.low + (high - range.low) * 1.15 : range.low + 1;
    return range;
}

// Dots as one path's data, in half pixels: a move to each new spot from
// the last, a spot drawn already skipped, so that thousands of rounds
// stay small.
struct DotPath {
    std::string data;
    std::size_t dots = 0; // the values it shows, skipped ones too
    // Holds spots, not values: rounds that land on the same half pixel are drawn once, though each
    // counts in dots.
    std::set<std::pair<long, long>> drawn;
    // The last spot drawn, from which the next relative move starts.
    long x = 0, y = 0;
    bool empty() const { return dots == 0; }
    void add(double pixel_x, double pixel_y) {
        ++dots;
        // Round 0 of 100 lies at x 47.83; with y 57 it becomes "M96 114h0". Round 1 at x 51.49 and
        // y 55 becomes 103 and 110, hence "m7-4h0".
        const long to_x = std::lround(2 * pixel_x), to_y = std::lround(2 * pixel_y);
        // Returns before x and y change, since the pen has not moved; setting them for a skipped
        // spot would shift the dots after it.
        if (!drawn.insert({to_x, to_y}).second) return;
        // Appended piece by piece: GCC 12 warns falsely on a chain of + here.
        if (data.empty()) {
            data += 'M';
            data += std::to_string(to_x);
            data += ' ';
            data += std::to_string(to_y);
        } else {
            data += 'm';
            data += std::to_string(to_x - x);
            // A minus sign separates the numbers by itself, so a space is needed only before one
            // that is not negative.
            if (to_y >= y) data += ' ';
            data += std::to_string(to_y - y);
        }
        // A line of no length: a bare move paints nothing, while this shows as a dot through the
        // round line caps set in write_dot_path. The pen stays put, so the relative moves add up.
        data += "h0";
        x = to_x;
        y = to_y;
    }
};

// The busy rounds' places along the strip as whole-pixel spans.
struct BusySpans {
    std::vector<std::pair<long, long>> spans; // first and last pixel
    std::size_t rounds = 0;
    void add(double pixel_x) {
        ++rounds;
        // Places must come in rising order, as each is compared with the last span alone. A
        // neighbouring pixel still joins: 50, 51 and 54 give the spans 50 to 51 and 54 to 54.
        const long at = std::lround(pixel_x);
        if (!spans.empty() && at <= spans.back().second + 1)
            spans.back().second = std::max(spans.back().second, at);
        else
            spans.push_back({at, at});
    }
    std::string data(double y) const {
        std::string out;
        for (const auto &[first, last] : spans) {
            out += 'M';
            out += std::to_string(first);
            out += formatted(" %.0fh", y);
            // Both ends belong to the span, hence the + 1, which also gives a single pixel a
            // length. At y 114, spans 50 to 51 and 54 to 54 give "M50 114h2M54 114h1".
            out += std::to_string(last - first + 1);
        }
        return out;
    }
};

// A strip's figures in the page's unit and its scales: rounds along x,
// the value up y, within the range.
struct Strip {
    // Values that are not finite keep their place here, since the index is the round; write_rounds
    // skips them when it places dots.
    std::vector<double> values; // per round
    ShownFigure figure;
    // Points into the report, which must outlive the Strip. When null, neither launch dots nor
    // state lines are drawn.
    const LaunchFigure *launch = nullptr; // over the launches, where the page is in cycles
    // Must ascend from 0, which launch_of relies on.
    std::vector<std::size_t> first_round; // per launch
    StripRange range;

    double y_of(double value) const {
        // Clamping draws a stray value at the edge instead of outside the strip. SVG counts y
        // downwards, so the height is taken off the bottom: in a range of 0 to 23, 11.5 lies at
        // 106 - 0.5 * 98 = 57.
        const double clamped = std::clamp(value, range.low, range.high);
        return strip_bottom - (clamped - range.low) / (range.high - range.low) * (strip_bottom - strip_top);
    }
    double x_of(double round) const {
        // At least 1, so that a strip without rounds does not divide by zero. The half step
        // centres a round in its share of the width: of 100 rounds, round 0 lies at 46 + 0.005 *
        // 366 = 47.83.
        const double rounds = static_cast<double>(std::max<std::size_t>(values.size(), 1));
        return strip_left + (round + 0.5) / rounds * (strip_right - strip_left);
    }
    std::size_t launches() const { return first_round.size(); }
    const std::vector<double> &launch_figures() const {
        // Static, so that the reference returned stays valid when there is no launch to take a
        // list from.
        static const std::vector<double> none;
        return launch ? launch->launch_figures : none;
    }
    std::size_t launch_of(std::size_t round) const {
        // Finds the first launch that starts after the round and steps one back: with starts 0, 10
        // and 20, round 10 gives 2 - 1 = 1.
        const auto after = std::upper_bound(first_round.begin(), first_round.end(), round);
        return std::min(static_cast<std::size_t>(after - first_round.begin()) - 1, launches() - 1);
    }
    std::size_t end_of(std::size_t launch) const {
        // One past the launch's last round; the last launch runs to the end of the values.
        return launch + 1 < launches() ? first_round[launch + 1] : values.size();
    }
};

Strip strip_of(const Report &report, std::size_t routine, std::size_t text) {
    const Unit unit = unit_of(report);
    const CellCost &cost = report.costs[routine][text];
    Strip strip;
    for (double ticks : cost.ticks_per_call)
        strip.values.push_back(ticks / unit.ticks);
    strip.figure = shown_figure(cost, unit);
    // The launch figures are in core cycles, so they would not fit the scale of a strip in ticks.
    if (report.launches && unit.cycles) strip.launch = &report.launches->figures[routine][text];
    // Without launches the whole run counts as one that starts at round 0, which spares the
    // drawing code a special case.
    strip.first_round = report.launches ? report.launches->first_round : std::vector<std::size_t>{0};
    // Comes last because it needs the values, the figure and the launch set above. Bounds that are
    // not exact are not drawn, so the estimate is used and the upper bound does not stretch the
    // strip.
    strip.range =
        strip_range(strip.values, strip.figure.interval.exact ? strip.figure.high : strip.figure.estimate,
                    strip.launch_figures());
    return strip;
}

std::string strip_line(double x1, double x2, double y, const std::string &attributes) {
    const std::string at = formatted("%.1f", y);
    // The tag is left open for callers to add a stroke and close it. `attributes` needs a leading
    // space unless it is empty.
    return "<line" + attributes + " x1=\"" + formatted("%g", x1) + "\" x2=\"" + formatted("%g", x2) +
           "\" y1=\"" + at + "\" y2=\"" + at + "\"";
}

// The axis: a grid line and its value at each step of the range.
void write_strip_axis(std::ostringstream &out, const Strip &strip) {
    const double step = grid_step(strip.range.high - strip.range.low);
    // The first multiple of the step at or above the bottom, so that a range reaching below zero
    // has a line at 0: from -3 with a step of 5, the first line is 0.
    const double first = std::ceil(strip.range.low / step) * step;
    out << "<g stroke=\"#e4e4e4\">";
    for (double value = first; value <= strip.range.high; value += step)
        out << strip_line(strip_left, strip_right, strip.y_of(value), "") << "/>";
    out << "</g>\n<g text-anchor=\"end\" fill=\"#555\">";
    // Repeated adding can leave a tiny remainder where 0 is meant, and rounding up can give minus
    // zero; anything under a thousandth of a step is written as 0.
    for (double value = first; value <= strip.range.high; value += step)
        out << "<text x=\"" << strip_left - 4 << "\" y=\"" << formatted("%.1f", strip.y_of(value) + 3)
            << "\">" << formatted("%g", std::abs(value) < step / 1000 ? 0 : value) << "</text>";
    out << "</g>\n";
}

void write_interval_band(std::ostringstream &out, const Strip &strip) {
    if (!strip.figure.interval.exact) return;
    // Starts at the upper bound, as y grows downwards, and is at least half a pixel high so that a
    // very narrow interval can still be seen.
    out << "<rect class=\"interval\" x=\"" << strip_left << "\" width=\"" << strip_right - strip_left
        << "\" y=\"" << formatted("%.1f", strip.y_of(strip.figure.high)) << "\" height=\""
        << formatted("%.1f", std::max(0.5, strip.y_of(strip.figure.low) - strip.y_of(strip.figure.high)))
        << "\" fill=\"#000\" fill-opacity=\"0.12\"/>\n";
}

void write_dot_path(std::ostringstream &out, const char *kind, std::size_t launch, const DotPath &path,
                    const char *stroke) {
    if (path.empty()) return;
    // The scale undoes the doubling in DotPath::add. It halves the stroke as well, so a width of 6
    // paints dots 3 pixels across.
    out << "<path class=\"" << kind << "\" data-launch=\"" << launch << "\" data-dots=\"" << path.dots
        << "\" transform=\"scale(0.5)\" stroke=\"" << chart_colour(launch) << "\"" << stroke
        << " stroke-linecap=\"round\" d=\"" << path.data << "\"/>\n";
}

// A path of dots per launch, one for the rounds that count and one for the
// rest; the busy rounds as spans of a red band below. Returns how many
// rounds lie above the top.
std::size_t write_rounds(std::ostringstream &out, const Strip &strip, const Report &report,
                         const CellCost &cost) {
    std::vector<DotPath> counted(strip.launches()), left_out(strip.launches());
    BusySpans busy;
    std::size_t above = 0;
    for (std::size_t round = 0; round < strip.values.size(); ++round) {
        const double x = strip.x_of(static_cast<double>(round));
        // Stands before the test for a finite value, so a busy round without one still shows in
        // the band.
        if (round < report.busyness.busy.size() && report.busyness.busy[round]) busy.add(x);
        const double value = strip.values[round];
        if (!std::isfinite(value)) continue;
        // Adds 1 or 0. Such a round is still drawn, at the top edge where y_of clamps it, and the
        // caption gives their number.
        above += value > strip.range.high;
        const bool counts = round < cost.kept.size() && cost.kept[round];
        (counts ? counted : left_out)[strip.launch_of(round)].add(x, strip.y_of(value));
    }
    // The faded dots of a launch are painted first, so its counted ones lie on top.
    for (std::size_t launch = 0; launch < strip.launches(); ++launch) {
        write_dot_path(out, "left-out", launch, left_out[launch],
                       " stroke-opacity=\"0.3\" stroke-width=\"5\"");
        write_dot_path(out, "counted", launch, counted[launch], " stroke-width=\"6\"");
    }
    if (busy.rounds > 0)
        out << "<path class=\"busy\" data-rounds=\"" << busy.rounds
            << "\" stroke=\"#d00\" stroke-width=\"5\" d=\"" << busy.data(strip_bottom + 8) << "\"/>\n";
    return above;
}

// The figure as a line; where the launches fall into states, each state's
// figure as a dashed one.
void write_figure_lines(std::ostringstream &out, const Strip &strip) {
    out << strip_line(strip_left, strip_right, strip.y_of(strip.figure.estimate), " class=\"figure\"")
        << " stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    if (!strip.launch || !strip.launch->in_states()) return;
    for (const LaunchState &state : strip.launch->states)
        out << strip_line(strip_left, strip_right, strip.y_of(state.figure),
                          " class=\"state\" data-value=\"" + number_key(state.figure) + "\"")
            << " stroke=\"#000\" stroke-dasharray=\"4 3\"/>\n";
}

// Each launch's own figure as a ringed dot in the middle of its rounds.
void write_launch_figures(std::ostringstream &out, const Strip &strip) {
    for (std::size_t launch = 0; launch < strip.launch_figures().size() && launch < strip.launches();
         ++launch) {
        const double figure = strip.launch_figures()[launch];
        if (!std::isfinite(figure)) continue;
        // The mean of the launch's first and last round: for rounds 10 to 19 the end is 20, so (10
        // + 20 - 1) / 2 = 14.5.
        const double middle =
            (static_cast<double>(strip.first_round[launch]) + static_cast<double>(strip.end_of(launch)) - 1) /
            2;
        out << "<circle class=\"launch-figure\" data-launch=\"" << launch << "\" data-value=\""
            << number_key(figure) << "\" cx=\"" << formatted("%.1f", strip.x_of(middle)) << "\" cy=\""
            << formatted("%.1f", strip.y_of(figure)) << "\" r=\"4.5\" fill=\"" << chart_colour(launch)
            << "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    }
}

std::string strip_svg(const Report &report, std::size_t routine, std::size_t text) {
    const Strip strip = strip_of(report, routine, text);
    std::ostringstream out;
    out << "<svg class=\"rounds\" width=\"" << strip_width << "\" height=\"" << strip_height
        << "\" viewBox=\"0 0 " << strip_width << ' ' << strip_height << "\" font-size=\"10\" data-rounds=\""
        << strip.values.size() << "\" data-estimate=\"" << number_key(strip.figure.estimate)
        << "\" data-ci-low=\"" << number_key(strip.figure.low) << "\" data-ci-high=\""
        << number_key(strip.figure.high) << "\">\n";
    // SVG paints in document order, so these calls run from back to front; a changed order would
    // hide marks under others.
    write_strip_axis(out, strip);
    write_interval_band(out, strip);
    const std::size_t above = write_rounds(out, strip, report, report.costs[routine][text]);
    write_figure_lines(out, strip);
    write_launch_figures(out, strip);
    out << "<line x1=\"" << strip_left << "\" x2=\"" << strip_right << "\" y1=\"" << strip_bottom
        << "\" y2=\"" << strip_bottom << "\" stroke=\"#888\"/>\n<text x=\"" << strip_left << "\" y=\""
        << strip_height - 4 << "\" fill=\"#555\">rounds 1 to " << strip.values.size()
        << (above ? ", " + std::to_string(above) + " above the top" : "") << "</text>\n</svg>";
    return out.str();
}

// The SVG chart of cost against text length, where the length series was timed.
std::string length_section(const Report &report) {
    const auto &texts = report.options.texts;
    if (std::none_of(texts.begin(), texts.end(), [](const auto &text) { return text.series_length > 0; }))
        return "";
    return "<h2>Cost against text length</h2>\n" + inline_svg(svg_text(report)) + "\n";
}

std::string rounds_section(const Report &report) {
    const Unit unit = unit_of(report);
    std::string out = "<h2>Rounds</h2>\n<p class=\"legend\">Each round's " + std::string(unit.name()) +
                      " per call, in round order. <span>";
    // The same fallback to one launch as in strip_of, so the legend has the strips' colours.
    // Readers see launches numbered from 1, while data-launch counts from 0.
    const std::size_t launches = report.launches ? report.launches->first_round.size() : 1;
    for (std::size_t launch = 0; launch < launches; ++launch)
        out += "<span><i class=\"swatch\" style=\"background:" + std::string(chart_colour(launch)) +
               "\"></i>launch " + std::to_string(launch + 1) + "</span>";
    out +=
        "</span><span>faded: left out (busy or slow mode)</span><span style=\"color:#d00\">| below: a busy "
        "round</span><span>line and grey band: the figure and its interval</span>";
    // The same condition under which strip_of sets Strip::launch, so the legend does not explain
    // marks that are not drawn.
    if (report.launches && unit.cycles)
        out +=
            "<span>ringed dots: each launch's own figure; dashed: the states the launches fall into</span>";
    out += "</p>\n";
    const Measurement &measurement = report.measurement;
    for (std::size_t text = 0; text < report.options.texts.size(); ++text) {
        out += "<h3 class=\"filtered\" data-text=\"" +
               html_escaped(escaped(report.options.texts[text].bytes)) + "\">" + text_shown(report, text) +
               "</h3>\n";
        for (const auto &[rank, routine] : table_order(report, text)) {
            const CellCost &cost = report.costs[routine][text];
            const Interval interval = cost.figure.interval();
            out += "<figure class=\"rounds filtered\"" + cell_attributes(report, routine, text) +
                   "><figcaption>" + html_escaped(measurement.routines[routine]->name) + " on " +
                   text_shown(report, text) + ": " + fixed(interval.estimate / unit.ticks) +
                   (interval.exact ? " (" + fixed(interval.low / unit.ticks) + " to " +
                                         fixed(interval.high / unit.ticks) + ")"
                                   : "") +
                   ", " + std::to_string(cost.busy_left_out) + " busy left out</figcaption>\n" +
                   strip_svg(report, routine, text) + "</figure>\n";
        }
    }
    return out;
}

} // namespace

std::string html_text(const Report &report) {
    std::ostringstream out;
    // Escaped for HTML here because html_page_start takes its title as HTML; the heading uses the
    // same string.
    const std::string brand = html_escaped(escaped(report.facts.processor.brand));
    out << html_page_start("hexlab run on " + brand) << "<h1>hexlab run on " << brand << "</h1>\n"
        << header_section(report) << filters(report) << ranking_section(report) << relative_section(report)
        << length_section(report) << rounds_section(report) << html_page_end();
    return whole_text(out);
}
