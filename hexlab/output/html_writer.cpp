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
    double ticks = 1; // per unit
    bool cycles = false;
    const char *name() const { return cycles ? "cycles" : "ticks"; }
};

Unit unit_of(const Report &report) { return {unit_ticks(report.calibration), report.calibration.usable()}; }

std::string text_shown(const Report &report, std::size_t text) {
    return html_escaped(in_quotes_shortened(report.options.texts[text].bytes, 40));
}

// The attributes the filter and the tests find a routine's and a text's
// elements by: the names as the JSON holds them.
std::string cell_attributes(const Report &report, std::size_t routine, std::size_t text) {
    return " data-routine=\"" + html_escaped(report.measurement.routines[routine]->name) + "\" data-text=\"" +
           html_escaped(escaped(report.options.texts[text].bytes)) + "\"";
}

std::string fixed(double value, const char *format = "%.2f") {
    return std::isfinite(value) ? formatted(format, value) : "-";
}

std::string header_section(const Report &report) {
    std::string out = "<h2>Run</h2>\n<table class=\"facts\">\n";
    for (const HeaderFact &fact : header_facts(report))
        out += "<tr><td>" + html_escaped(fact.name) + "</td><td>" + html_escaped(fact.text) + "</td></tr>\n";
    return out + "</table>\n";
}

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
    if (routine >= report.limits.size() || text >= report.limits[routine].size())
        return sorted_cell(shown, "");
    const LimitDistance &distance = report.limits[routine][text];
    const bool own = distance.limit && *distance.limit == routine;
    if (!distance.limit || (!own && !distance.limit_near_zero && distance.ratio.samples == 0))
        return sorted_cell(shown, "");
    // A difference sorts after the factors: the two do not compare.
    const std::string key = own                        ? number_key(1)
                            : distance.limit_near_zero ? ""
                                                       : number_key(distance.ratio.value);
    return "<td data-sort=\"" + key + "\" data-limit=\"" +
           html_escaped(report.measurement.routines[*distance.limit]->name) + "\" title=\"to " +
           html_escaped(report.measurement.routines[*distance.limit]->name) + "\">" + shown + "</td>";
}

// The ranked table: a row per timed routine and text, in the text table's
// order, every figure in the page's unit with its interval.
std::string ranking_section(const Report &report) {
    const Unit unit = unit_of(report);
    const std::string figure(estimator_name(report.options.estimator));
    const bool relative = !report.relative.empty();
    std::string out = "<h2>Ranking</h2>\n<p>" + html_escaped(figure) + " in " + unit.name() +
                      " per call with its " + formatted("%.0f%%", 100 * interval_confidence) +
                      " interval; busy: rounds left out as busy; instr /call: instructions per call, "
                      "single-stepped; IPC: that over cycles per call, none under one cycle. Click a column "
                      "to sort.</p>\n"
                      "<table class=\"sortable\" id=\"ranking\">\n<thead><tr><th>rank</th>"
                      "<th class=\"name\">routine</th><th class=\"name\">text</th><th>" +
                      html_escaped(figure) + "</th><th>low</th><th>high</th><th>min</th><th>" +
                      html_escaped(figure) +
                      " ticks</th><th>err%</th><th>out</th><th>busy</th><th>to the limit</th>"
                      "<th>instr /call</th><th>IPC</th>";
    if (report.launches) out += "<th>launches between</th><th>states</th>";
    if (relative) out += "<th>ratio to " + html_escaped(report.options.relative_to) + "</th>";
    out += "<th class=\"name\">marks</th></tr></thead>\n<tbody>\n";
    const Measurement &measurement = report.measurement;
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        for (const auto &[rank, routine] : table_order(report, text)) {
            const CellCost &cost = report.costs[routine][text];
            const Interval interval = cost.figure.interval();
            const double estimate = interval.estimate / unit.ticks, low = interval.low / unit.ticks,
                         high = interval.high / unit.ticks;
            out += "<tr class=\"filtered\"" + cell_attributes(report, routine, text) + " data-estimate=\"" +
                   number_key(estimate) + "\" data-ci-low=\"" + number_key(low) + "\" data-ci-high=\"" +
                   number_key(high) + "\">";
            out += sorted_cell(rank, rank == "-" ? "" : rank);
            out += "<td class=\"name\">" + html_escaped(measurement.routines[routine]->name) + "</td>";
            out += "<td class=\"name\">" + text_shown(report, text) + "</td>";
            out += sorted_cell(fixed(estimate), number_key(estimate));
            out += sorted_cell(interval.exact ? fixed(low) : "-", number_key(interval.exact ? low : NAN));
            out += sorted_cell(interval.exact ? fixed(high) : "-", number_key(interval.exact ? high : NAN));
            out += sorted_cell(fixed(cost.ticks.minimum / unit.ticks),
                               number_key(cost.ticks.minimum / unit.ticks));
            out += sorted_cell(fixed(interval.estimate), number_key(interval.estimate));
            out += sorted_cell(html_escaped(err_text(cost.ticks.err_percent)),
                               number_key(cost.ticks.err_percent));
            out += sorted_cell(std::to_string(cost.outliers), std::to_string(cost.outliers));
            out += sorted_cell(std::to_string(cost.busy_left_out), std::to_string(cost.busy_left_out));
            out += limit_cell(report, routine, text);
            const Cell &cell = measurement.cells[routine][text];
            out += sorted_cell(instructions_text(cell),
                               number_key(cell.instructions ? *cell.instructions : NAN));
            const std::optional<double> &rate = report.instructions_per_cycle[routine][text];
            out += sorted_cell(instructions_per_cycle_text(report, routine, text),
                               number_key(rate ? *rate : NAN));
            const LaunchFigure *launches =
                report.launches ? &report.launches->figures[routine][text] : nullptr;
            if (launches) {
                out += sorted_cell(fixed(launches->between_percent) + "%",
                                   number_key(launches->between_percent));
                out += sorted_cell(launches->in_states() ? html_escaped(states_text(*launches)) : "-",
                                   std::to_string(launches->states.size()));
            }
            if (relative) {
                const Figure &ratio = report.relative[routine][text];
                out += sorted_cell(html_escaped(ratio_text(ratio)),
                                   number_key(ratio.samples ? ratio.value : NAN));
            }
            out += "<td class=\"marks\">" + html_escaped(row_marks(report, routine, text)) + "</td></tr>\n";
        }
    out += "</tbody>\n</table>\n";
    std::string wrong;
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            const Cell &cell = measurement.cells[routine][text];
            if (cell.wrong())
                wrong += "<li class=\"filtered wrong\"" + cell_attributes(report, routine, text) + ">" +
                         html_escaped(measurement.routines[routine]->name) + " on " +
                         text_shown(report, text) + ": " + html_escaped(wrong_text(cell)) + "</li>\n";
        }
    if (!wrong.empty()) out += "<ul>\n" + wrong + "</ul>\n";
    return out;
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
    for (std::size_t text = 0; text < report.options.texts.size(); ++text)
        out += "<th>" + text_shown(report, text) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t routine = 0; routine < report.measurement.routines.size(); ++routine) {
        const std::string name = html_escaped(report.measurement.routines[routine]->name);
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
constexpr double strip_left = 46, strip_right = 412, strip_top = 8, strip_bottom = 106;

struct StripRange {
    double low = 0, high = 1;
};

// From 0 (or the lowest few values below it) to above the interval and
// most rounds: a stray slow round must not flatten the strip.
StripRange strip_range(const std::vector<double> &values, double interval_high,
                       const std::vector<double> &launch_figures) {
    std::vector<double> finite;
    for (double value : values)
        if (std::isfinite(value)) finite.push_back(value);
    StripRange range;
    if (finite.empty()) return range;
    std::sort(finite.begin(), finite.end());
    const auto at = [&finite](double share) {
        return finite[static_cast<std::size_t>(share * static_cast<double>(finite.size() - 1))];
    };
    double high = std::max(at(0.95), std::isfinite(interval_high) ? interval_high : 0);
    for (double figure : launch_figures)
        if (std::isfinite(figure)) high = std::max(high, figure);
    range.low = std::min(0.0, at(0.01));
    range.high = high > range.low ? range.low + (high - range.low) * 1.15 : range.low + 1;
    return range;
}

// Dots as one path's data, in half pixels: a move to each new spot from
// the last, a spot drawn already skipped, so that thousands of rounds
// stay small.
struct DotPath {
    std::string data;
    std::size_t dots = 0; // the values it shows, skipped ones too
    std::set<std::pair<long, long>> drawn;
    long x = 0, y = 0;
    bool empty() const { return dots == 0; }
    void add(double pixel_x, double pixel_y) {
        ++dots;
        const long to_x = std::lround(2 * pixel_x), to_y = std::lround(2 * pixel_y);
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
            if (to_y >= y) data += ' ';
            data += std::to_string(to_y - y);
        }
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
            out += std::to_string(last - first + 1);
        }
        return out;
    }
};

std::string strip_svg(const Report &report, std::size_t routine, std::size_t text) {
    const Unit unit = unit_of(report);
    const CellCost &cost = report.costs[routine][text];
    std::vector<double> values;
    for (double ticks : cost.ticks_per_call)
        values.push_back(ticks / unit.ticks);
    const Interval interval = cost.figure.interval();
    const double estimate = interval.estimate / unit.ticks, low = interval.low / unit.ticks,
                 high = interval.high / unit.ticks;
    std::vector<double> launch_figures;
    if (report.launches && unit.cycles)
        launch_figures = report.launches->figures[routine][text].launch_figures;
    const StripRange range = strip_range(values, interval.exact ? high : estimate, launch_figures);
    const auto y_of = [&range](double value) {
        const double clamped = std::clamp(value, range.low, range.high);
        return strip_bottom - (clamped - range.low) / (range.high - range.low) * (strip_bottom - strip_top);
    };
    const double rounds = static_cast<double>(std::max<std::size_t>(values.size(), 1));
    const auto x_of = [rounds](double round) {
        return strip_left + (round + 0.5) / rounds * (strip_right - strip_left);
    };
    const std::vector<std::size_t> first_round =
        report.launches ? report.launches->first_round : std::vector<std::size_t>{0};
    const auto launch_of = [&first_round](std::size_t round) {
        return static_cast<std::size_t>(std::upper_bound(first_round.begin(), first_round.end(), round) -
                                        first_round.begin()) -
               1;
    };

    std::ostringstream out;
    out << "<svg class=\"rounds\" width=\"" << strip_width << "\" height=\"" << strip_height
        << "\" viewBox=\"0 0 " << strip_width << ' ' << strip_height << "\" font-size=\"10\" data-rounds=\""
        << values.size() << "\" data-estimate=\"" << number_key(estimate) << "\" data-ci-low=\""
        << number_key(low) << "\" data-ci-high=\"" << number_key(high) << "\">\n";
    // The axis: the range's ends and 0 where it shows.
    const double step = grid_step(range.high - range.low);
    out << "<g stroke=\"#e4e4e4\">";
    for (double value = std::ceil(range.low / step) * step; value <= range.high; value += step)
        out << "<line x1=\"" << strip_left << "\" x2=\"" << strip_right << "\" y1=\""
            << formatted("%.1f", y_of(value)) << "\" y2=\"" << formatted("%.1f", y_of(value)) << "\"/>";
    out << "</g>\n<g text-anchor=\"end\" fill=\"#555\">";
    for (double value = std::ceil(range.low / step) * step; value <= range.high; value += step)
        out << "<text x=\"" << strip_left - 4 << "\" y=\"" << formatted("%.1f", y_of(value) + 3) << "\">"
            << formatted("%g", std::abs(value) < step / 1000 ? 0 : value) << "</text>";
    out << "</g>\n";
    if (interval.exact)
        out << "<rect class=\"interval\" x=\"" << strip_left << "\" width=\"" << strip_right - strip_left
            << "\" y=\"" << formatted("%.1f", y_of(high)) << "\" height=\""
            << formatted("%.1f", std::max(0.5, y_of(low) - y_of(high)))
            << "\" fill=\"#000\" fill-opacity=\"0.12\"/>\n";

    // A path of dots per launch, one for the rounds that count and one for
    // the rest; the busy rounds as spans of a red band below.
    const std::size_t launches = first_round.size();
    std::vector<DotPath> counted(launches), left_out(launches);
    BusySpans busy;
    std::size_t above = 0;
    for (std::size_t round = 0; round < values.size(); ++round) {
        const double x = x_of(static_cast<double>(round));
        if (round < report.busyness.busy.size() && report.busyness.busy[round]) busy.add(x);
        if (!std::isfinite(values[round])) continue;
        above += values[round] > range.high;
        const std::size_t launch = std::min(launch_of(round), launches - 1);
        const bool counts = round < cost.kept.size() && cost.kept[round];
        (counts ? counted : left_out)[launch].add(x, y_of(values[round]));
    }
    for (std::size_t launch = 0; launch < launches; ++launch) {
        const char *colour = chart_colour(launch);
        if (!left_out[launch].empty())
            out << "<path class=\"left-out\" data-launch=\"" << launch << "\" data-dots=\""
                << left_out[launch].dots << "\" transform=\"scale(0.5)\" stroke=\"" << colour
                << "\" stroke-opacity=\"0.3\" stroke-width=\"5\" stroke-linecap=\"round\" d=\""
                << left_out[launch].data << "\"/>\n";
        if (!counted[launch].empty())
            out << "<path class=\"counted\" data-launch=\"" << launch << "\" data-dots=\""
                << counted[launch].dots << "\" transform=\"scale(0.5)\" stroke=\"" << colour
                << "\" stroke-width=\"6\" stroke-linecap=\"round\" d=\"" << counted[launch].data << "\"/>\n";
    }
    if (busy.rounds > 0)
        out << "<path class=\"busy\" data-rounds=\"" << busy.rounds
            << "\" stroke=\"#d00\" stroke-width=\"5\" d=\"" << busy.data(strip_bottom + 8) << "\"/>\n";
    out << "<line class=\"figure\" x1=\"" << strip_left << "\" x2=\"" << strip_right << "\" y1=\""
        << formatted("%.1f", y_of(estimate)) << "\" y2=\"" << formatted("%.1f", y_of(estimate))
        << "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    if (report.launches && unit.cycles && report.launches->figures[routine][text].in_states())
        for (const LaunchState &state : report.launches->figures[routine][text].states)
            out << "<line class=\"state\" data-value=\"" << number_key(state.figure) << "\" x1=\""
                << strip_left << "\" x2=\"" << strip_right << "\" y1=\""
                << formatted("%.1f", y_of(state.figure)) << "\" y2=\""
                << formatted("%.1f", y_of(state.figure)) << "\" stroke=\"#000\" stroke-dasharray=\"4 3\"/>\n";
    for (std::size_t launch = 0; launch < launch_figures.size() && launch < launches; ++launch) {
        if (!std::isfinite(launch_figures[launch])) continue;
        const std::size_t end = launch + 1 < launches ? first_round[launch + 1] : values.size();
        const double middle = (static_cast<double>(first_round[launch]) + static_cast<double>(end) - 1) / 2;
        out << "<circle class=\"launch-figure\" data-launch=\"" << launch << "\" data-value=\""
            << number_key(launch_figures[launch]) << "\" cx=\"" << formatted("%.1f", x_of(middle))
            << "\" cy=\"" << formatted("%.1f", y_of(launch_figures[launch])) << "\" r=\"4.5\" fill=\""
            << chart_colour(launch) << "\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    }
    out << "<line x1=\"" << strip_left << "\" x2=\"" << strip_right << "\" y1=\"" << strip_bottom
        << "\" y2=\"" << strip_bottom << "\" stroke=\"#888\"/>\n<text x=\"" << strip_left << "\" y=\""
        << strip_height - 4 << "\" fill=\"#555\">rounds 1 to " << values.size()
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
    const std::size_t launches = report.launches ? report.launches->first_round.size() : 1;
    for (std::size_t launch = 0; launch < launches; ++launch)
        out += "<span><i class=\"swatch\" style=\"background:" + std::string(chart_colour(launch)) +
               "\"></i>launch " + std::to_string(launch + 1) + "</span>";
    out +=
        "</span><span>faded: left out (busy or slow mode)</span><span style=\"color:#d00\">| below: a busy "
        "round</span><span>line and grey band: the figure and its interval</span>";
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
    const std::string brand = html_escaped(escaped(report.facts.processor.brand));
    out << html_page_start("hexlab run on " + brand) << "<h1>hexlab run on " << brand << "</h1>\n"
        << header_section(report) << filters(report) << ranking_section(report) << relative_section(report)
        << length_section(report) << rounds_section(report) << html_page_end();
    return whole_text(out);
}
