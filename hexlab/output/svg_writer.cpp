/*
 * Draws the cost of each routine against text length as one SVG chart. svg_text has length_series
 * collect the points, axes_for fit the axes to them, and write_frame and write_series write into a
 * single stream, with write_points drawing one routine. SVG paints later elements over earlier
 * ones, so the frame is written before the data. A report with relative figures switches the
 * points, the title, the unit and the bands together, and those four places must agree.
 */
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

// The drawing's fixed size in SVG units.
constexpr double width = 960, height = 560;
// y grows downwards in SVG, so plot_bottom is the larger number and is where the value zero lies.
// The strip right of plot_right is left for the legend.
constexpr double plot_left = 80, plot_right = 720, plot_top = 70, plot_bottom = 490;

// One decimal is enough for positions and keeps the file small; the exact values travel in the
// data attributes.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// One length of one routine, with values already in the chart's unit. length_series fills it by
// position in braces, so the order of the members matters.
struct Point {
    int length;
    double median, minimum, maximum;
    // The figure's interval, drawn over the whisker; none for a ratio,
    // whose whisker is its interval already.
    bool has_interval = false;
    // Read only when has_interval is set.
    double low = 0, high = 0;
};

// The range of a routine's medians over its placements along the length
// series, as a closed outline: minima left to right, maxima back.
std::vector<std::pair<int, double>> placement_band(const Report &report, std::size_t routine) {
    // Maxima are put in at the front so that they come out in reverse. Lengths 1 and 2 give (1,
    // min), (2, min), (2, max), (1, max), which a polygon closes without crossing itself. The
    // values stay in ticks.
    std::vector<std::pair<int, double>> low, high;
    const auto &texts = report.options.texts;
    for (std::size_t text = 0; text < texts.size(); ++text) {
        // A series_length of 0 marks a text that is not part of the series.
        if (texts[text].series_length == 0) continue;
        const PlacementFigures &figures = report.placements[routine][text];
        // No placement timed means no range, so the outline passes over this length.
        if (figures.timed == 0) continue;
        low.push_back({texts[text].series_length, figures.minimum});
        high.insert(high.begin(), {texts[text].series_length, figures.maximum});
    }
    low.insert(low.end(), high.begin(), high.end());
    return low;
}

// The length series, per routine, in cycles where the calibration allows
// (ticks divided by `scale`); with --relative-to, each routine's ratio to
// that one, the whiskers its interval.
std::vector<std::vector<Point>> length_series(const Report &report, double scale) {
    const auto &texts = report.options.texts;
    const bool relative = !report.relative.empty();
    // One list per routine, left empty when it has no points, so that a position here is also the
    // routine's index in the report.
    std::vector<std::vector<Point>> series(report.measurement.routines.size());
    for (std::size_t routine = 0; routine < series.size(); ++routine)
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const CellCost &cost = report.costs[routine][text];
            if (texts[text].series_length == 0 || !cost.timed) continue;
            if (relative) {
                const Figure &ratio = report.relative[routine][text];
                // A ratio without samples has no value to plot; the line then runs straight to the
                // next length that has one.
                if (ratio.samples == 0) continue;
                // A ratio has no unit, so scale is not applied. The interval's ends take the
                // whisker's place, and has_interval stays false.
                series[routine].push_back({texts[text].series_length, ratio.value, ratio.low, ratio.high});
            } else {
                // Every value is divided by the same scale, so that median, whisker and interval
                // stay comparable on one axis.
                series[routine].push_back({texts[text].series_length, cost.ticks.median / scale,
                                           cost.ticks.minimum / scale, cost.ticks.maximum / scale,
                                           cost.interval_shown(), cost.figure.low / scale,
                                           cost.figure.high / scale});
            }
        }
    return series;
}

// Where a length and a value go on the plot.
struct Axes {
    // Starts at 1, so that x_of has at least one slot and does not divide by zero.
    int longest = 1;          // text length, the last slot
    double top = 1, step = 1; // the value axis and its grid
    std::size_t routines = 0; // series side by side in each slot

    double x_of(int length, std::size_t routine) const {
        // The routines sit side by side around the middle of their slot. With 8 lengths a slot is
        // 80 wide; three routines get a spread of 4, and at length 1 they stand at 116, 120 and
        // 124. Many routines or narrow slots shrink the spread, so that the group takes up at most
        // about 0.6 of the slot.
        const double slot = (plot_right - plot_left) / longest;
        const double spread = std::min(4.0, slot * 0.6 / std::max<std::size_t>(routines, 1));
        return plot_left + slot * (length - 0.5) +
               (static_cast<double>(routine) - (static_cast<double>(routines) - 1) / 2) * spread;
    }
    // Within the plot: an interval or a sample below zero stops at the axis.
    double y_of(double value) const {
        // With top 10 a value of 5 lands at 280, halfway between 490 and 70. top must stay above
        // zero, which axes_for sees to.
        return plot_bottom - (std::clamp(value, 0.0, top) / top) * (plot_bottom - plot_top);
    }
};

// A stray slow sample must not flatten the chart: whiskers stop at twice
// the highest median, drawn open where cut.
Axes axes_for(const std::vector<std::vector<Point>> &series, const std::vector<LabText> &texts) {
    Axes axes;
    axes.routines = series.size();
    // Taken from the texts asked for and not from the points, so a length keeps its slot even if
    // nothing was timed there.
    for (const auto &text : texts)
        axes.longest = std::max(axes.longest, text.series_length);
    double top = 0, highest_median = 0;
    for (const auto &points : series)
        for (const Point &point : points) {
            top = std::max(top, point.maximum);
            highest_median = std::max(highest_median, point.median);
        }
    // With a highest median of 10 and a slowest sample of 90 the axis ends at 20, not 90. With a
    // slowest sample of 13 it is not cut here.
    top = std::min(top, 2 * highest_median);
    // No points, or only values of zero, would leave nothing for grid_step to take a logarithm of.
    if (top <= 0) top = 1;
    axes.step = grid_step(top);
    // Rounded up to a whole step, so that the last grid line is the plot's upper edge: 13 with a
    // step of 5 becomes 15.
    axes.top = std::ceil(top / axes.step) * axes.step;
    return axes;
}

// The result goes into the markup as it is, which is why the routine's name is escaped here.
std::string chart_title(const Report &report) {
    if (!report.relative.empty())
        return "Median per-round ratio to " + xml_escaped(report.options.relative_to) +
               " against text length (whiskers: its " +
               std::to_string(static_cast<int>(100 * interval_confidence)) + "% interval)";
    return std::string("Median cost per call against text length (whiskers: minimum to maximum; "
                       "bars: the figure's ") +
           std::to_string(static_cast<int>(100 * interval_confidence)) + "% interval" +
           (report.options.placements ? "; bands: medians over placements" : "") + ")";
}

// Has to name the unit that the scale in svg_text leads to, as the numbers on the axis carry none
// themselves.
std::string value_unit(const Report &report) {
    if (!report.relative.empty()) return "ratio to " + xml_escaped(report.options.relative_to);
    return report.calibration.usable() ? "core cycles per call" : "time-stamp ticks per call";
}

// The title, the processor, the grid and both axes with their labels.
void write_frame(std::ostream &out, const Report &report, const Axes &axes) {
    out << svg_start(width, height) << "<text x=\"" << width / 2
        << "\" y=\"26\" text-anchor=\"middle\" font-size=\"16\">" << chart_title(report) << "</text>\n"
        << "<text x=\"" << width / 2 << "\" y=\"46\" text-anchor=\"middle\" fill=\"#555\">"
        << xml_escaped(escaped(report.facts.processor.brand)) << "</text>\n";
    out << svg_grid(plot_left, plot_right, axes.top, axes.step,
                    [&](double value) { return axes.y_of(value); });
    out << "<g text-anchor=\"middle\">\n";
    // Each length is written under the middle routine of its slot. The division is whole: of three
    // routines it is index 1, the exact centre; of four it is index 1 as well, half a spread left
    // of it.
    for (int length = 1; length <= axes.longest; ++length)
        out << "<text x=\"" << number(axes.x_of(length, (axes.routines - 1) / 2)) << "\" y=\""
            << plot_bottom + 20 << "\">" << length << "</text>\n";
    out << "</g>\n"
        << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << plot_bottom << "\" y2=\""
        << plot_bottom << "\" stroke=\"black\"/>\n"
        << "<line x1=\"" << plot_left << "\" x2=\"" << plot_left << "\" y1=\"" << plot_top << "\" y2=\""
        << plot_bottom << "\" stroke=\"black\"/>\n"
        << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << plot_bottom + 44
        << "\" text-anchor=\"middle\">hex digits in the text</text>\n"
        << "<text transform=\"translate(24 " << (plot_top + plot_bottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\">" << value_unit(report) << "</text>\n";
}

// A routine's medians joined by a line, each with its whisker, over the
// band of its placements' medians; `scale` turns the band's ticks into the
// chart's unit.
void write_points(std::ostream &out, const Report &report, const Axes &axes, std::size_t routine,
                  const std::vector<Point> &points, double scale) {
    // The band is in ticks and has no meaning on an axis of ratios, so a relative chart gets none.
    const auto band =
        report.relative.empty() ? placement_band(report, routine) : std::vector<std::pair<int, double>>{};
    if (!band.empty()) {
        out << "<polygon class=\"placement-band\" stroke=\"none\" fill-opacity=\"0.15\" points=\"";
        // The points were divided by scale when they were collected, the band was not, so it is
        // done here.
        for (const auto &[length, ticks] : band)
            out << number(axes.x_of(length, routine)) << ',' << number(axes.y_of(ticks / scale)) << ' ';
        out << "\"/>\n";
    }
    out << "<polyline fill=\"none\" stroke-width=\"1.5\" points=\"";
    for (const Point &point : points)
        out << number(axes.x_of(point.length, routine)) << ',' << number(axes.y_of(point.median)) << ' ';
    out << "\"/>\n";
    // Whisker, interval and median are drawn in this order, so that the dot stays visible on top
    // of both bars.
    for (const Point &point : points) {
        const std::string x = number(axes.x_of(point.length, routine));
        out << "<line class=\"whisker\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\""
            << number(axes.y_of(point.minimum)) << "\" y2=\"" << number(axes.y_of(point.maximum)) << "\"";
        // y_of stops the whisker at the axis' top, so the dashes are the sign that the slowest
        // sample lies higher.
        if (point.maximum > axes.top) out << " stroke-dasharray=\"2 2\"";
        out << "/>\n";
        // The data attributes hold the values before y_of clamps them, so a cut whisker's true
        // maximum can still be read from the file.
        if (point.has_interval)
            out << "<line class=\"interval\" x1=\"" << x << "\" x2=\"" << x << "\" y1=\""
                << number(axes.y_of(point.low)) << "\" y2=\"" << number(axes.y_of(point.high))
                << "\" stroke-width=\"5\" stroke-opacity=\"0.5\" data-low=\"" << point.low
                << "\" data-high=\"" << point.high << "\"/>\n";
        out << "<circle class=\"median\" cx=\"" << x << "\" cy=\"" << number(axes.y_of(point.median))
            << "\" r=\"2.5\" data-length=\"" << point.length << "\" data-median=\"" << point.median
            << "\" data-min=\"" << point.minimum << "\" data-max=\"" << point.maximum << "\"/>\n";
    }
}

// Each routine's series in its colour, and its line of the legend.
void write_series(std::ostream &out, const Report &report, const Axes &axes,
                  const std::vector<std::vector<Point>> &series, double scale) {
    for (std::size_t routine = 0; routine < series.size(); ++routine) {
        // A skipped routine still uses up its colour and its legend row, so the others keep theirs
        // whichever routines have points.
        if (series[routine].empty()) continue;
        const char *colour = chart_colour(routine);
        const std::string name = xml_escaped(report.measurement.routines[routine]->name);
        out << "<g class=\"series\" data-routine=\"" << name << "\" stroke=\"" << colour << "\" fill=\""
            << colour << "\">\n";
        write_points(out, report, axes, routine, series[routine], scale);
        out << "</g>\n";
        // Rows are 18 apart by routine index: index 2 stands at 106.
        const double legend_y = plot_top + 18 * static_cast<double>(routine);
        out << "<line x1=\"740\" x2=\"765\" y1=\"" << legend_y << "\" y2=\"" << legend_y << "\" stroke=\""
            << colour << "\" stroke-width=\"2\"/>\n"
            << "<text x=\"772\" y=\"" << legend_y + 4 << "\">" << name << "</text>\n";
    }
}

} // namespace

std::string svg_text(const Report &report) {
    // One scale for the points and the bands; two different ones would pull a band away from its
    // line.
    const double scale = unit_ticks(report.calibration);
    const std::vector<std::vector<Point>> series = length_series(report, scale);
    const Axes axes = axes_for(series, report.options.texts);
    std::ostringstream out;
    write_frame(out, report, axes);
    write_series(out, report, axes, series, scale);
    // An empty plot gets a sentence in its middle. It needs a single slot on the axis as well as
    // no points; where longer texts were asked for, their slots are shown without it.
    if (axes.longest == 1 &&
        std::all_of(series.begin(), series.end(), [](const auto &s) { return s.empty(); }))
        out << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << (plot_top + plot_bottom) / 2
            << "\" text-anchor=\"middle\">no texts of the length series were timed</text>\n";
    out << "</svg>\n";
    // The helpers write to this same stream, so the test in whole_text covers their output too,
    // and a cut chart raises an error.
    return whole_text(out);
}
