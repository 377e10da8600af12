/*
 * Supplies the common parts of an SVG chart as strings. grid_step picks a round distance between
 * grid lines, and svg_grid draws lines and labels at that distance through the caller's own
 * mapping to heights. svg_start opens the svg element and leaves it open, so the caller has to
 * close it.
 */
#include "hexlab/output/svg_parts.h"

#include "hexlab/output/report_format.h"

#include <algorithm>
#include <cmath>
#include <sstream>

double grid_step(double top) {
    // top must be above zero for the logarithm. A top of 25 gives rough 4.17 and power 1; 1 and 2
    // are too small, so the step is 5. A top of 42 gives rough 7, which 5 does not reach, and the
    // step is 10.
    const double rough = top / 6;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0})
        if (factor * power >= rough) return factor * power;
    return 10 * power;
}

std::string svg_start(double width, double height) {
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << ' ' << height
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    return out.str();
}

namespace {

constexpr long most_grid_lines = 20;

} // namespace

std::string svg_grid(double left, double right, double top, double step,
                     const std::function<double(double)> &y_of) {
    // Counted, not stepped up to top: a top that no step can reach (or one
    // so large that adding the step leaves it unchanged) still ends.
    const double ratio = top / step;
    // The count leaves out the line at zero: top 25 and step 5 give 5, and the loops draw 6 lines.
    // A ratio that is not finite or not positive leaves just the line at zero.
    const long lines = std::isfinite(ratio) && ratio > 0 ? std::min(most_grid_lines, std::lround(ratio)) : 0;
    std::ostringstream out;
    out << "<g stroke=\"#ddd\">\n";
    for (long line = 0; line <= lines; ++line)
        out << "<line x1=\"" << left << "\" x2=\"" << right << "\" y1=\""
            << formatted("%.1f", y_of(static_cast<double>(line) * step)) << "\" y2=\""
            << formatted("%.1f", y_of(static_cast<double>(line) * step)) << "\"/>\n";
    out << "</g>\n<g text-anchor=\"end\">\n";
    for (long line = 0; line <= lines; ++line)
        out << "<text x=\"" << left - 6 << "\" y=\""
            << formatted("%.1f", y_of(static_cast<double>(line) * step) + 4) << "\">"
            << static_cast<double>(line) * step << "</text>\n";
    out << "</g>\n";
    return out.str();
}

const char *chart_colour(std::size_t index) {
    static constexpr const char *colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                              "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                              "#bcbd22", "#17becf", "#393b79", "#637939"};
    return colours[index % (sizeof colours / sizeof colours[0])];
}
