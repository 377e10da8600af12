#include "hexlab/output/svg_parts.h"
#include "hexlab/output/safe_text.h"

#include <cmath>

std::string xml_escaped(const std::string &text) {
    std::string out;
    for (char c : without_controls(text)) {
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

const char *chart_colour(std::size_t index) {
    static constexpr const char *colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                              "#9467bd", "#8c564b", "#e377c2", "#7f7f7f",
                                              "#bcbd22", "#17becf", "#393b79", "#637939"};
    return colours[index % (sizeof colours / sizeof colours[0])];
}
