/*
 * Renders a finished comparison as one HTML page: the lines above, the filters, an SVG plot of the
 * changes, the table and the lines below. It judges nothing itself; verdicts and intervals arrive
 * in the rows, and verdict_look turns each verdict into a class and a colour. The plot and the
 * table walk the same rows in the same order and give them the same attributes through
 * row_attributes. For the plot, the axis reach is settled first, since every x position is scaled
 * by it.
 */
#include "hexlab/output/compare_page.h"

#include "hexlab/output/html_parts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/svg_parts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// A verdict's class on the page (the filters and the plot select by it)
// and its colour.
struct VerdictLook {
    const char *css_class;
    const char *colour;
};

VerdictLook verdict_look(ChangeVerdict verdict) {
    switch (verdict) {
    case ChangeVerdict::slower:
        return {"slower", "#c62828"};
    case ChangeVerdict::faster:
        return {"faster", "#2e7d32"};
    case ChangeVerdict::same:
        return {"same", "#555"};
    case ChangeVerdict::information:
        return {"information", "#5c7fa3"};
    case ChangeVerdict::cannot_judge:
        return {"cannot-judge", "#b8860b"};
    }
    // Reached only by a value outside the enumerators; it still gets a usable, black look.
    return {"", "#000"};
}

// The attributes, the axis and the plot all ask this before they read percent, low or high, which
// mean nothing without an interval.
bool has_change(const ComparePageRow &row) { return row.change.degrees_of_freedom > 0; }

// The number a cell of the text table starts with ("+1.23%", "±0.04",
// "12.5"), for sorting; NaN for a cell of words.
double leading_number(const std::string &cell) {
    // strtod would stop at a leading plus-minus sign and so find no number, hence the stripping; a
    // minus sign stays, so "-0.50%" gives -0.5.
    std::string digits;
    for (char c : cell)
        if (c != '+' && c != '%') digits += c;
    const std::string plus_minus = "\u00b1";
    // The sign takes more than one byte in UTF-8, so its whole length is erased, not one char.
    if (digits.starts_with(plus_minus)) digits.erase(0, plus_minus.size());
    if (digits.empty()) return NAN;
    char *end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // Nothing converted, as for a lone "-", leaves end at the start; that is told apart from a
    // real 0 by NaN.
    return end == digits.c_str() ? NAN : value;
}

std::string lines(const std::vector<std::string> &text, const char *css_class) {
    std::string out;
    for (const std::string &line : text)
        if (!line.empty())
            out += "<p class=\"" + std::string(css_class) + "\">" + html_escaped(line) + "</p>\n";
    return out;
}

// The result starts with a space, so it can follow a closing quote in a tag directly. A row
// without an interval gets no data-change, data-low or data-high.
std::string row_attributes(const ComparePageRow &row) {
    std::string out = " data-routine=\"" + html_escaped(row.routine) + "\" data-text=\"" +
                      html_escaped(row.text) + "\" data-verdict=\"" + verdict_look(row.verdict).css_class +
                      "\"";
    if (has_change(row))
        out += " data-change=\"" + number_key(row.change.percent) + "\" data-low=\"" +
               number_key(row.change.low) + "\" data-high=\"" + number_key(row.change.high) + "\"";
    if (row.moved_without_code_change) out += " data-moved-without-code-change=\"yes\"";
    return out;
}

// A column of numbers is one where some row's cell starts with one; its
// cells sort by them, the rest ("-") last.
std::vector<bool> number_columns(const ComparePage &page) {
    // The first two columns are never numeric, since they name the routine and the text: a text
    // such as "9fA" starts with a digit and would otherwise make its column sort by number.
    std::vector<bool> numbers(page.columns.size(), false);
    for (const ComparePageRow &row : page.rows)
        for (std::size_t column = 0; column < row.cells.size() && column < numbers.size(); ++column)
            if (column >= 2 && std::isfinite(leading_number(row.cells[column]))) numbers[column] = true;
    return numbers;
}

std::string table_section(const ComparePage &page) {
    // Headings and cells both follow this one decision per column, so that a word in a numeric
    // column still gets a sort key.
    const std::vector<bool> numbers = number_columns(page);
    std::string out = "<h2>Table</h2>\n<table class=\"sortable\" id=\"comparison\">\n<thead><tr>";
    for (std::size_t column = 0; column < page.columns.size(); ++column)
        out += std::string(numbers[column] ? "<th>" : "<th class=\"name\">") +
               html_escaped(page.columns[column]) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const ComparePageRow &row : page.rows) {
        out += "<tr class=\"filtered " + std::string(verdict_look(row.verdict).css_class) + "\"" +
               row_attributes(row) + ">";
        // A row may hold more cells than there are headings; the size test below shows the surplus
        // as plain cells rather than read past numbers.
        for (std::size_t column = 0; column < row.cells.size(); ++column) {
            const std::string shown = html_escaped(row.cells[column]);
            out += column < numbers.size() && numbers[column]
                       ? sorted_cell(shown, number_key(leading_number(row.cells[column])))
                       : "<td class=\"name\">" + shown + "</td>";
        }
        out += "</tr>\n";
    }
    return out + "</tbody>\n</table>\n";
}

// Every row's change as a dot on its interval, coloured by its verdict,
// over the band within which a change is "same"; a diamond marks a figure
// that moved although its code did not.
constexpr double plot_left = 330, plot_right = 780, row_height = 18, plot_top = 40;

// The axis reaches past the band, --fail-above and most intervals: all of
// them unless the widest few would squeeze the rest to a line, then the
// 90th of their ends, the wider ones cut and drawn open.
double axis_reach(const ComparePage &page) {
    // Twice the threshold keeps the "same" band within the middle half of the plot, even when no
    // row has an interval.
    double reach = 2 * page.threshold_percent;
    if (page.fail_above) reach = std::max(reach, 1.5 * *page.fail_above);
    std::vector<double> ends;
    for (const ComparePageRow &row : page.rows)
        if (has_change(row))
            for (double end : {row.change.low, row.change.high})
                if (std::isfinite(end)) ends.push_back(std::fabs(end));
    if (ends.empty()) return reach;
    std::sort(ends.begin(), ends.end());
    // With ten sorted ends the index is 0.9 * 9 = 8.1, cut to 8, the ninth smallest. Nine ends of
    // 3 and one of 50, at a threshold of 1, give a reach of 3.3.
    reach = std::max(reach, 1.1 * ends[static_cast<std::size_t>(0.9 * static_cast<double>(ends.size() - 1))]);
    // The widest end is taken in if that stretches the axis at most fourfold: from 3.3, a widest
    // end of 10 raises the reach to 11, while one of 50 would need 55, over 13.2, and is cut
    // instead.
    if (1.1 * ends.back() <= 4 * reach) reach = std::max(reach, 1.1 * ends.back());
    // The cap holds whatever the threshold, --fail-above or the intervals ask for.
    return std::min(reach, 1000.0);
}

// Percent of change along x, cut at the axis' reach.
struct ForestScale {
    // Must be above zero, since x_of divides by it. With a reach of 2, a change of +1 lies at 330
    // + 3 / 4 * 450 = 667.5 and zero at 555.
    double reach;
    double x_of(double percent) const {
        return plot_left +
               (std::clamp(percent, -reach, reach) + reach) / (2 * reach) * (plot_right - plot_left);
    }
    std::string x_text(double percent) const { return formatted("%.1f", x_of(percent)); }
};

// The tag is left open: each caller adds its own last attributes and the closing "/>". Attributes
// passed in must begin with a space.
std::string vertical_line(const std::string &x, double bottom, const std::string &attributes) {
    return "<line" + attributes + " x1=\"" + x + "\" x2=\"" + x + "\" y1=\"" + formatted("%g", plot_top - 6) +
           "\" y2=\"" + formatted("%g", bottom) + "\"";
}

// The band of "same", the grid with its percents, the zero line, the
// --fail-above line and the title.
void write_forest_axis(std::ostringstream &out, const ComparePage &page, const ForestScale &scale,
                       double bottom) {
    // SVG paints in document order, so the band comes first and the grid, the zero line and the
    // --fail-above line lie on top of it.
    out << "<rect class=\"threshold\" x=\"" << scale.x_text(-page.threshold_percent) << "\" width=\""
        << formatted("%.1f", scale.x_of(page.threshold_percent) - scale.x_of(-page.threshold_percent))
        << "\" y=\"" << plot_top - 6 << "\" height=\"" << bottom - plot_top + 6
        << "\" fill=\"#888\" fill-opacity=\"0.18\" data-percent=\"" << number_key(page.threshold_percent)
        << "\"/>\n";
    const double step = grid_step(scale.reach);
    out << "<g stroke=\"#ddd\" text-anchor=\"middle\">";
    // Starts at the lowest multiple of step within the reach: with a reach of 3.3 and a step of 1,
    // lines stand from -3 to +3. The added step / 1000 keeps rounding in the repeated sums from
    // dropping the last line.
    for (double value = -std::floor(scale.reach / step) * step; value <= scale.reach + step / 1000;
         value += step) {
        const std::string x = scale.x_text(value);
        // The sums may also miss zero by a hair; such a value is printed as 0, not as a tiny
        // exponent. The labels switch off the stroke that the group sets for its lines.
        out << vertical_line(x, bottom, "") << "/><text stroke=\"none\" fill=\"#555\" x=\"" << x << "\" y=\""
            << bottom + 14 << "\">" << formatted("%+g", std::fabs(value) < step / 1000 ? 0 : value)
            << "%</text>";
    }
    out << "</g>\n" << vertical_line(scale.x_text(0), bottom, "") << " stroke=\"#000\"/>\n";
    // axis_reach allows 1.5 times this figure, so the line stands inside the plot's edge unless
    // the cap of 1000 cut the reach.
    if (page.fail_above)
        out << vertical_line(scale.x_text(*page.fail_above), bottom, " class=\"fail-above\"")
            << " stroke=\"#c62828\" stroke-dasharray=\"5 3\"/>\n";
    out << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << plot_top - 18
        << "\" text-anchor=\"middle\">change, new against old, with its interval (grey: within "
        << formatted("%g", page.threshold_percent) << "%, \"same\""
        << (page.fail_above ? "; dashed: --fail-above" : "") << ")</text>\n";
}

// A row's name, its change on its interval (dashed where the axis cuts it)
// and its verdict.
void write_forest_row(std::ostringstream &out, const ComparePageRow &row, double y,
                      const ForestScale &scale) {
    const char *colour = verdict_look(row.verdict).colour;
    // The colour is set on the group, so the line, the dot and the texts inherit it; the texts
    // drop the stroke, which would thicken their letters.
    out << "<g class=\"forest-row filtered\"" << row_attributes(row) << " fill=\"" << colour << "\" stroke=\""
        << colour << "\">\n<text stroke=\"none\" x=\"" << plot_left - 8 << "\" y=\"" << y + 4
        << "\" text-anchor=\"end\">"
        << html_escaped(row.cells.size() > 1 ? row.cells[0] + " on " + row.cells[1] : "") << "</text>\n";
    if (has_change(row)) {
        const Change &change = row.change;
        // x_of clamps both ends to the plot, so a cut interval would look like one that ends at
        // the edge; the dashes show that it goes on. An infinite end counts as cut too.
        const bool cut = std::fabs(change.low) > scale.reach || std::fabs(change.high) > scale.reach;
        out << "<line x1=\"" << scale.x_text(change.low) << "\" x2=\"" << scale.x_text(change.high)
            << "\" y1=\"" << y << "\" y2=\"" << y << "\" stroke-width=\"2\""
            << (cut ? " stroke-dasharray=\"3 2\"" : "") << "/>\n<circle cx=\"" << scale.x_text(change.percent)
            << "\" cy=\"" << y << "\" r=\"4\"/>\n";
    } else {
        // Placed just right of the zero line, where the dot of a change would otherwise be.
        out << "<text stroke=\"none\" x=\"" << formatted("%.1f", scale.x_of(0) + 6) << "\" y=\"" << y + 4
            << "\">no interval</text>\n";
    }
    out << "<text stroke=\"none\" x=\"" << plot_right + 8 << "\" y=\"" << y + 4 << "\">"
        << verdict_text(row.verdict)
        << (row.moved_without_code_change ? " \u25c6 moved, its code did not" : "") << "</text>\n</g>\n";
}

std::string forest_svg(const ComparePage &page) {
    const ForestScale scale{axis_reach(page)};
    // Ten rows give a height of 260 and a bottom of 230, with the last row centred at 211; the 30
    // below the bottom hold the percent labels.
    const double height = plot_top + row_height * static_cast<double>(page.rows.size()) + 40;
    const double bottom = height - 30;
    std::ostringstream out;
    out << "<svg class=\"forest\" width=\"1100\" height=\"" << height << "\" viewBox=\"0 0 1100 " << height
        << "\" font-size=\"11\">\n";
    write_forest_axis(out, page, scale, bottom);
    for (std::size_t index = 0; index < page.rows.size(); ++index)
        write_forest_row(out, page.rows[index],
                         plot_top + row_height * static_cast<double>(index) + row_height / 2, scale);
    out << "</svg>";
    return out.str();
}

} // namespace

std::string compare_html(const ComparePage &page) {
    // The paths are escaped here once, and the result serves both as the page title and as the
    // heading, so it must not be escaped again.
    const std::string title =
        "hexlab compare " + html_escaped(page.old_path) + " and " + html_escaped(page.new_path);
    // The distinct names in order of first appearance, so the filters list them as the rows do.
    std::vector<std::string> routines, texts;
    for (const ComparePageRow &row : page.rows) {
        if (std::find(routines.begin(), routines.end(), row.routine) == routines.end())
            routines.push_back(row.routine);
        if (std::find(texts.begin(), texts.end(), row.text) == texts.end()) texts.push_back(row.text);
    }
    std::ostringstream out;
    out << html_page_start(title) << "<h1>" << title << "</h1>\n"
        << lines(page.lines_above, "above") << html_filters(routines, texts) << "<h2>Changes</h2>\n"
        << "<p class=\"legend\"><span class=\"slower\">slower</span><span class=\"faster\">faster</span>"
           "<span class=\"same\">same</span><span class=\"cannot-judge\">cannot judge</span>"
           "<span class=\"information\">not judged</span><span>\u25c6 moved without a code "
           "change</span></p>\n"
        << forest_svg(page) << "\n"
        << table_section(page) << lines(page.lines_below, "below") << html_page_end();
    return whole_text(out);
}
