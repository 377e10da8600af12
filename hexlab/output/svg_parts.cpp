#include "hexlab/output/svg_parts.h"

#include "hexlab/output/report_format.h"

#include <cmath>
#include <sstream>

std::string xml_escaped(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

double grid_step(double top) {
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

std::string svg_grid(double left, double right, double top, double step,
                     const std::function<double(double)> &y_of) {
    std::ostringstream out;
    out << "<g stroke=\"#ddd\">\n";
    for (double value = 0; value <= top + step / 2; value += step)
        out << "<line x1=\"" << left << "\" x2=\"" << right << "\" y1=\"" << formatted("%.1f", y_of(value))
            << "\" y2=\"" << formatted("%.1f", y_of(value)) << "\"/>\n";
    out << "</g>\n<g text-anchor=\"end\">\n";
    for (double value = 0; value <= top + step / 2; value += step)
        out << "<text x=\"" << left - 6 << "\" y=\"" << formatted("%.1f", y_of(value) + 4) << "\">" << value
            << "</text>\n";
    out << "</g>\n";
    return out.str();
}

const char *chart_colour(std::size_t index) {
    static constexpr const char *colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                              "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                              "#bcbd22", "#17becf", "#393b79", "#637939"};
    return colours[index % (sizeof colours / sizeof colours[0])];
}
