#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/svg_parts.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/terminal_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double width = 960, height = 560;
constexpr double plot_left = 80, plot_right = 720, plot_top = 70, plot_bottom = 490;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

struct Point {
    int length;
    double median, minimum, maximum;
    // The figure's interval, drawn over the whisker; none for a ratio,
    // whose whisker is its interval already.
    bool has_interval = false;
    double low = 0, high = 0;
};

// The range of a routine's medians over its placements along the length
// series, as a closed outline: minima left to right, maxima back.
std::vector<std::pair<int, double>> placement_band(const Report &report, std::size_t routine) {
    std::vector<std::pair<int, double>> low, high;
    const auto &texts = report.options.texts;
    for (std::size_t text = 0; text < texts.size(); ++text) {
        if (texts[text].series_length == 0) continue;
        const PlacementFigures &figures = report.placements[routine][text];
        if (figures.timed == 0) continue;
        low.push_back({texts[text].series_length, figures.minimum});
        high.insert(high.begin(), {texts[text].series_length, figures.maximum});
    }
    low.insert(low.end(), high.begin(), high.end());
    return low;
}

} // namespace

std::string svg_text(const Report &report) {
    std::ostringstream out;
    const Calibration &calibration = report.calibration;
    const bool in_cycles = calibration.usable();
    const double scale = in_cycles ? calibration.summary.median : 1;
    const auto &texts = report.options.texts;
    const Measurement &measurement = report.measurement;

    // The length series, per routine, in cycles where the calibration
    // allows; with --relative-to, each routine's ratio to that one, the
    // whiskers its interval.
    const bool relative = !report.relative.empty();
    std::vector<std::vector<Point>> series(measurement.routines.size());
    double highest_median = 0;
    for (std::size_t routine = 0; routine < series.size(); ++routine)
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const CellCost &cost = report.costs[routine][text];
            if (texts[text].series_length == 0 || !cost.timed) continue;
            if (relative) {
                const Figure &ratio = report.relative[routine][text];
                if (ratio.samples == 0) continue;
                series[routine].push_back({texts[text].series_length, ratio.value, ratio.low, ratio.high});
            } else {
                const Interval interval = cost.figure.interval();
                series[routine].push_back({texts[text].series_length, cost.ticks.median / scale,
                                           cost.ticks.minimum / scale, cost.ticks.maximum / scale,
                                           interval.exact, interval.low / scale, interval.high / scale});
            }
            highest_median = std::max(highest_median, series[routine].back().median);
        }
    int longest = 1;
    for (const auto &text : texts)
        longest = std::max(longest, text.series_length);
    // A stray slow sample must not flatten the chart: whiskers stop at twice
    // the highest median, drawn open where cut.
    double top = 0;
    for (const auto &points : series)
        for (const Point &point : points)
            top = std::max(top, point.maximum);
    top = std::min(top, 2 * highest_median);
    if (top <= 0) top = 1;
    const double step = grid_step(top);
    top = std::ceil(top / step) * step;

    auto x_of = [&](int length, std::size_t routine) {
        const double slot = (plot_right - plot_left) / longest;
        const double spread = std::min(4.0, slot * 0.6 / std::max<std::size_t>(series.size(), 1));
        return plot_left + slot * (length - 0.5) +
               (static_cast<double>(routine) - (static_cast<double>(series.size()) - 1) / 2) * spread;
    };
    auto y_of = [&](double value) {
        return plot_bottom - (std::min(value, top) / top) * (plot_bottom - plot_top);
    };

    const std::string unit = relative    ? "ratio to " + xml_escaped(report.options.relative_to)
                             : in_cycles ? "core cycles per call"
                                         : "time-stamp ticks per call";
    const std::string title =
        relative ? "Median per-round ratio to " + xml_escaped(report.options.relative_to) +
                       " against text length (whiskers: its " +
                       std::to_string(static_cast<int>(100 * interval_confidence)) + "% interval)"
                 : std::string("Median cost per call against text length (whiskers: minimum to maximum; "
                               "bars: the figure's ") +
                       std::to_string(static_cast<int>(100 * interval_confidence)) + "% interval" +
                       (report.options.placements ? "; bands: medians over placements" : "") + ")";
    out << svg_start(width, height) << "<text x=\"" << width / 2
        << "\" y=\"26\" text-anchor=\"middle\" font-size=\"16\">" << title << "</text>\n"
        << "<text x=\"" << width / 2 << "\" y=\"46\" text-anchor=\"middle\" fill=\"#555\">"
        << xml_escaped(escaped(report.facts.processor.brand)) << "</text>\n";

    out << svg_grid(plot_left, plot_right, top, step, y_of);
    out << "<g text-anchor=\"middle\">\n";
    for (int length = 1; length <= longest; ++length)
        out << "<text x=\"" << number(x_of(length, (series.size() - 1) / 2)) << "\" y=\"" << plot_bottom + 20
            << "\">" << length << "</text>\n";
    out << "</g>\n"
        << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << plot_bottom << "\" y2=\""
        << plot_bottom << "\" stroke=\"black\"/>\n"
        << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
        << plot_bottom << "\" stroke=\"black\"/>\n"
        << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << plot_bottom + 44
        << "\" text-anchor=\"middle\">hex digits in the text</text>\n"
        << "<text transform=\"translate(24 " << (plot_top + plot_bottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\">" << unit << "</text>\n";

    for (std::size_t routine = 0; routine < series.size(); ++routine) {
        if (series[routine].empty()) continue;
        const char *colour = chart_colour(routine);
        const std::string name = xml_escaped(measurement.routines[routine]->name);
        out << "<g class=\"series\" data-routine=\"" << name << "\" stroke=\"" << colour << "\" fill=\""
            << colour << "\">\n";
        const auto band = relative ? std::vector<std::pair<int, double>>{} : placement_band(report, routine);
        if (!band.empty()) {
            out << "<polygon class=\"placement-band\" stroke=\"none\" fill-opacity=\"0.15\" points=\"";
            for (const auto &[length, ticks] : band)
                out << number(x_of(length, routine)) << ',' << number(y_of(ticks / scale)) << ' ';
            out << "\"/>\n";
        }
        out << "<polyline fill=\"none\" stroke-width=\"1.5\" points=\"";
        for (const Point &point : series[routine])
            out << number(x_of(point.length, routine)) << ',' << number(y_of(point.median)) << ' ';
        out << "\"/>\n";
        for (const Point &point : series[routine]) {
            const std::string x = number(x_of(point.length, routine));
            out << "<line class=\"whisker\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\""
                << number(y_of(point.minimum)) << "\" y2=\"" << number(y_of(point.maximum)) << "\"";
            if (point.maximum > top) out << " stroke-dasharray=\"2 2\"";
            out << "/>\n";
            if (point.has_interval)
                out << "<line class=\"interval\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\""
                    << number(y_of(point.low)) << "\" y2=\"" << number(y_of(point.high))
                    << "\" stroke-width=\"5\" stroke-opacity=\"0.5\" data-low=\"" << point.low
                    << "\" data-high=\"" << point.high << "\"/>\n";
            out << "<circle class=\"median\" cx=\"" << x << "\" cy=\"" << number(y_of(point.median))
                << "\" r=\"2.5\" data-length=\"" << point.length << "\" data-median=\"" << point.median
                << "\" data-min=\"" << point.minimum << "\" data-max=\"" << point.maximum << "\"/>\n";
        }
        out << "</g>\n";
        const double legend_y = plot_top + 18 * static_cast<double>(routine);
        out << "<line x1=\"740\" x2=\"765\" y1=\"" << legend_y << "\" y2=\"" << legend_y << "\" stroke=\""
            << colour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"772\" y=\"" << legend_y + 4 << "\">" << name << "</text>\n";
    }
    if (longest == 1 && std::all_of(series.begin(), series.end(), [](const auto &s) { return s.empty(); }))
        out << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << (plot_top + plot_bottom) / 2
            << "\" text-anchor=\"middle\">no texts of the length series were timed</text>\n";
    out << "</svg>\n";
    return whole_text(out);
}
