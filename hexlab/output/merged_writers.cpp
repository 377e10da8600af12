/*
 * Renders a merged table as Markdown, CSV, SVG or HTML. All four writers index the table's
 * parallel lists by routine, text and run, so those lists must agree in length. The SVG goes
 * through a MergedChart, which settles on one text and one scale before anything is drawn, and the
 * HTML page embeds that same SVG below its table. Text is escaped for its format as it is written,
 * so names must arrive in the table unescaped.
 */
#include "hexlab/output/html_parts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/svg_parts.h"
#include "hexlab/results/merged_results.h"
#include "hexlab/text/csv_field.h"
#include "hexlab/text/markdown.h"
#include "hexlab/text/safe_text.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// An absent value becomes an empty field, which keeps it apart from a measured zero, written
// "0.0000".
std::string optional_number(const std::optional<double> &value) {
    return value ? formatted("%.4f", *value) : "";
}

// The chart's frame; the legend goes below the routines' names, where long
// brands fit.
constexpr double chart_width = 960, plot_left = 80, plot_right = 920, plot_top = 60, plot_bottom = 400;
// The 110 units below the plot leave room for the routines' slanted names.
constexpr double legend_top = plot_bottom + 110;

// The merged table charted on one text: each routine a group of bars, a bar
// per run.
struct MergedChart {
    // A reference, so the chart must not outlive the table it was made from.
    const MergedTable &table;
    std::string text; // empty: no text is in every file
    // Equals the number of texts when the charted text is not in the table; cycles_at relies on
    // that to give no value.
    std::size_t text_index;
    // Must stay above zero, since y_of divides by it.
    double top = 1;  // of the scale, on a grid line
    double step = 1; // between grid lines

    std::size_t runs() const { return table.machines.size(); }
    // Core cycles only: tick counts of different machines do not compare.
    std::optional<double> cycles_at(std::size_t routine, std::size_t run) const {
        if (text_index >= table.texts.size()) return std::nullopt;
        const auto &result = table.cells[routine][text_index][run];
        // A wrong result gets no bar, so its speed cannot be compared with that of correct ones,
        // and it does not stretch the scale either.
        if (!result || result->check == Check::wrong) return std::nullopt;
        return result->cycles;
    }
    // SVG's y grows downwards, so larger values get smaller coordinates. With top at 20, a value
    // of 5 lands at 400 - 5 / 20 * 340 = 315; zero lands on 400 and top itself on 60.
    double y_of(double value) const { return plot_bottom - value / top * (plot_bottom - plot_top); }
    // The plot is 840 units wide, so four routines get 210 each. The minimum of one avoids a
    // division by zero in an empty table.
    double group() const {
        return (plot_right - plot_left) /
               static_cast<double>(std::max<std::size_t>(table.routines.size(), 1));
    }
    // The bars share 80% of the group, and the rest separates neighbouring routines. Three runs in
    // a group of 210 get 168 / 3 = 56 units each.
    double bar() const { return group() * 0.8 / static_cast<double>(std::max<std::size_t>(runs(), 1)); }
};

// The text and its index are settled first, because cycles_at reads the index while the highest
// bar is sought. Only then can the scale be chosen.
MergedChart merged_chart(const MergedTable &table) {
    MergedChart chart{table, chart_text(table), 0};
    chart.text_index = static_cast<std::size_t>(
        std::find(table.texts.begin(), table.texts.end(), chart.text) - table.texts.begin());
    double top = 0;
    if (!chart.text.empty())
        for (std::size_t routine = 0; routine < table.routines.size(); ++routine)
            for (std::size_t run = 0; run < chart.runs(); ++run)
                top = std::max(top, chart.cycles_at(routine, run).value_or(0));
    // With no bars, or only zeros, the scale would be zero and the divisions by step and top would
    // fail.
    if (top <= 0) top = 1;
    chart.step = grid_step(top);
    // Rounds up to a whole number of steps, so the tallest bar stays inside the grid: a peak of 17
    // with a step of 5 gives 20.
    chart.top = std::ceil(top / chart.step) * chart.step;
    return chart;
}

void write_title_and_grid(std::ostringstream &out, const MergedChart &chart) {
    out << "<text x=\"" << chart_width / 2 << "\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">"
        << xml_escaped("Median core cycles per call on \"" + chart.text + "\", per machine") << "</text>\n";
    // The grid gets its positions from the same y_of as the bars, so a line and a bar of equal
    // value meet.
    out << svg_grid(plot_left, plot_right, chart.top, chart.step,
                    [&chart](double value) { return chart.y_of(value); });
    // The translation comes first and moves the origin to the plot's middle height, 230; the
    // rotation then turns the label about that point.
    out << "<text transform=\"translate(24 " << (plot_top + plot_bottom) / 2
        << ") rotate(-90)\" text-anchor=\"middle\">core cycles per call</text>\n";
}

// A routine's bars, a run each, and its name under them.
void write_routine_bars(std::ostringstream &out, const MergedChart &chart, std::size_t routine) {
    const double group = chart.group(), bar = chart.bar();
    // Skips a tenth of the group as its left margin. The second of four routines starts at 80 +
    // 210 + 21 = 311.
    const double left = plot_left + group * static_cast<double>(routine) + group * 0.1;
    // Escaped once for both uses below, the attribute and the visible name.
    const std::string name = xml_escaped(chart.table.routines[routine]);
    out << "<g class=\"routine\" data-routine=\"" << name << "\">\n";
    for (std::size_t run = 0; run < chart.runs(); ++run) {
        const auto cycles = chart.cycles_at(routine, run);
        // A run without a figure leaves its slot empty. The other bars keep their places, because
        // x follows from the run's number and not from the number of bars drawn.
        if (!cycles) continue;
        // A negative figure is drawn with no height, since SVG does not allow a negative one;
        // data-cycles still carries the figure itself.
        const double y = chart.y_of(std::max(*cycles, 0.0));
        out << "<rect class=\"bar\" x=\"" << formatted("%.1f", left + bar * static_cast<double>(run))
            << "\" y=\"" << formatted("%.1f", y) << "\" width=\"" << formatted("%.1f", bar) << "\" height=\""
            << formatted("%.1f", plot_bottom - y) << "\" fill=\"" << chart_colour(run) << "\" data-machine=\""
            << xml_escaped(chart.table.machines[run]) << "\" data-cycles=\"" << *cycles << "\"/>\n";
    }
    // The left edge already includes the margin of 0.1, so another 0.4 of the group reaches its
    // middle. The rotation repeats the text's own position, since it would otherwise turn about
    // the drawing's origin.
    out << "<text x=\"" << formatted("%.1f", left + group * 0.4) << "\" y=\"" << plot_bottom + 10
        << "\" transform=\"rotate(40 " << formatted("%.1f", left + group * 0.4) << ' ' << plot_bottom + 10
        << ")\">" << name << "</text>\n</g>\n";
}

// The base line, then a colour and a machine per run.
void write_legend(std::ostringstream &out, const MergedChart &chart) {
    // Comes after the bars because SVG paints later elements over earlier ones, so the line stays
    // visible along their feet.
    out << "<line x1=\"" << plot_left << "\" x2=\"" << plot_right << "\" y1=\"" << plot_bottom << "\" y2=\""
        << plot_bottom << "\" stroke=\"black\"/>\n";
    for (std::size_t run = 0; run < chart.runs(); ++run) {
        // The spacing of 18 must match the height that merged_svg reserves for each run.
        const double y = legend_top + 18 * static_cast<double>(run);
        out << "<rect x=\"" << plot_left << "\" y=\"" << y - 8 << "\" width=\"14\" height=\"10\" fill=\""
            << chart_colour(run) << "\"/>\n<text x=\"" << plot_left + 20 << "\" y=\"" << y + 1 << "\">"
            << xml_escaped(chart.table.machines[run]) << "</text>\n";
    }
}

} // namespace

// Writes a table row for each routine and text with a column per run, then a list that ties each
// column's label to its file and launch count.
std::string merged_markdown(const MergedTable &table) {
    std::string text = markdown_escaped("hexlab results of " + std::to_string(table.machines.size()) +
                                        " runs, median core cycles per call") +
                       "\n\n";
    std::vector<std::string> header{"contestant", "text"};
    header.insert(header.end(), table.machines.begin(), table.machines.end());
    std::vector<std::vector<std::string>> rows;
    for (std::size_t routine = 0; routine < table.routines.size(); ++routine)
        for (std::size_t text_index = 0; text_index < table.texts.size(); ++text_index) {
            // The quotes show where a text begins and ends, which matters for one that is empty or
            // has spaces at its edges.
            std::vector<std::string> row{table.routines[routine], "\"" + table.texts[text_index] + "\""};
            for (std::size_t run = 0; run < table.machines.size(); ++run)
                row.push_back(
                    merged_cell_text(table.cells[routine][text_index][run], table.rough_cycles[run]));
            rows.push_back(std::move(row));
        }
    text += markdown_table(header, rows) + "\n";
    for (std::size_t run = 0; run < table.machines.size(); ++run)
        text += "- " +
                markdown_escaped(table.machines[run] + ": " + table.files[run] + " (" +
                                 std::to_string(table.launches[run]) + " launches)") +
                "\n";
    // The heading appears only when there is something to list under it.
    if (!table.left_out.empty()) {
        text += "\n" + markdown_escaped("Not in every file, left out:") + "\n\n";
        for (const std::string &line : table.left_out)
            text += "- " + markdown_escaped(line) + "\n";
    }
    return text;
}

// Writes a record per routine, text and run, so the columns stay the same however many runs are
// merged. Wrong results keep their figures here, so a reader of the data must look at the check
// column before using them.
std::string merged_csv(const MergedTable &table) {
    std::ostringstream out;
    out << "routine,text,machine,file,check,cycles_per_call,ticks_per_call,unstable\n";
    for (std::size_t routine = 0; routine < table.routines.size(); ++routine)
        for (std::size_t text = 0; text < table.texts.size(); ++text)
            for (std::size_t run = 0; run < table.machines.size(); ++run) {
                const auto &result = table.cells[routine][text][run];
                // A missing result gives no record at all, where the Markdown and HTML tables show
                // a dash.
                if (!result) continue;
                out << csv_field(table.routines[routine]) << ',' << csv_field(table.texts[text]) << ','
                    << csv_field(table.machines[run]) << ',' << csv_field(table.files[run]) << ','
                    << (result->check ? check_name(*result->check) : "") << ','
                    << optional_number(result->cycles) << ',' << optional_number(result->ticks) << ','
                    << (result->unstable ? "yes" : "no") << "\n";
            }
    // These lines follow the records and are not records themselves, so a program that reads the
    // CSV has to skip lines starting with "#".
    for (const std::string &line : table.left_out)
        out << "# left out: " << csv_comment(line) << "\n";
    return whole_text(out);
}

std::string merged_svg(const MergedTable &table) {
    const MergedChart chart = merged_chart(table);
    std::ostringstream out;
    // The height grows with the legend: three runs need 510 + 54 + 10 = 574 units.
    out << svg_start(chart_width, legend_top + 18 * static_cast<double>(chart.runs()) + 10);
    write_title_and_grid(out, chart);
    for (std::size_t routine = 0; routine < table.routines.size(); ++routine)
        write_routine_bars(out, chart, routine);
    write_legend(out, chart);
    // The frame, grid and legend are drawn even without a shared text; this message then fills the
    // middle of the empty plot.
    if (chart.text.empty())
        out << "<text x=\"" << (plot_left + plot_right) / 2 << "\" y=\"" << (plot_top + plot_bottom) / 2
            << "\" text-anchor=\"middle\">no text is in every file</text>\n";
    out << "</svg>\n";
    return whole_text(out);
}

std::string merged_html(const MergedTable &table) {
    // Already escaped here, so both uses below insert it as it is; escaping it again would show
    // the entities to the reader.
    const std::string title =
        html_escaped("hexlab results of " + std::to_string(table.machines.size()) + " runs");
    std::string out =
        html_page_start(title) + "<h1>" + title + "</h1>\n" + html_filters(table.routines, table.texts) +
        "<h2>Median core cycles per call</h2>\n<table class=\"sortable\" id=\"merged\">\n<thead><tr>"
        "<th class=\"name\">routine</th><th class=\"name\">text</th>";
    for (const std::string &machine : table.machines)
        out += "<th>" + html_escaped(machine) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t routine = 0; routine < table.routines.size(); ++routine)
        for (std::size_t text = 0; text < table.texts.size(); ++text) {
            // The attributes carry the bare routine and text, while the visible text cell adds
            // quotes.
            out += "<tr class=\"filtered\" data-routine=\"" + html_escaped(table.routines[routine]) +
                   "\" data-text=\"" + html_escaped(table.texts[text]) + "\"><td class=\"name\">" +
                   html_escaped(table.routines[routine]) + "</td><td class=\"name\">" +
                   html_escaped("\"" + table.texts[text] + "\"") + "</td>";
            for (std::size_t run = 0; run < table.machines.size(); ++run) {
                const auto &result = table.cells[routine][text][run];
                // Only cycles serve as the sort key. A wrong result, or one with ticks alone, gets
                // an empty key, so its figure is not ordered among the cycles.
                const std::optional<double> cycles =
                    result && result->check != Check::wrong ? result->cycles : std::nullopt;
                out += sorted_cell(html_escaped(merged_cell_text(result, table.rough_cycles[run])),
                                   cycles ? number_key(*cycles) : "");
            }
            out += "</tr>\n";
        }
    out += "</tbody>\n</table>\n<h2>Runs</h2>\n<ul>\n";
    for (std::size_t run = 0; run < table.machines.size(); ++run)
        out += "<li>" +
               html_escaped(table.machines[run] + ": " + table.files[run] + " (" +
                            std::to_string(table.launches[run]) + " launches)") +
               "</li>\n";
    out += "</ul>\n";
    if (!table.left_out.empty()) {
        out += "<h2>Not in every file, left out</h2>\n<ul>\n";
        for (const std::string &line : table.left_out)
            out += "<li>" + html_escaped(line) + "</li>\n";
        out += "</ul>\n";
    }
    // The SVG goes in as markup and must not be escaped again; the names in it were escaped when
    // the chart was written.
    return out + "<h2>Chart</h2>\n" + inline_svg(merged_svg(table)) + "\n" + html_page_end();
}
