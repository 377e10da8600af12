/*
 * Turns a finished report into three outputs: an aligned table, CSV with a row per timed stretch,
 * and a JSON document. table_text() returns its text, while write_csv() and write_json() write to
 * the caller's stream. All walk the same grid, measurement.cells and report.costs indexed by
 * [routine][text], so both must match options.texts in size and order. Table and CSV share
 * header_lines(); the JSON builds its header from the report as typed values. Raw ticks come from
 * the cells, net costs per call from report.costs, and cycles from dividing by the calibration's
 * median.
 */
#include "lab/report.h"
#include "lab/texts.h"
#include "reference/hex_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

std::string formatted(const char *format, double value) {
    // snprintf() cuts the result to 63 characters and a terminator, so a longer format loses its
    // end but never overruns the array.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string yes_no(bool fact) { return fact ? "yes" : "no"; }

std::string err_text(double err_percent) {
    // The doubled percent sign prints one: 1.234 gives "1.23%". NaN takes the "inf" branch as
    // well.
    return std::isfinite(err_percent) ? formatted("%.2f%%", err_percent) : "inf";
}

std::string calibration_text(const Calibration &calibration) {
    const Summary &summary = calibration.summary;
    // An empty list must be caught first, because the two texts below both quote a median.
    if (calibration.ticks_per_cycle.empty()) return "none";
    if (!calibration.usable())
        return "unstable: about " + formatted("%.1f", summary.median) + " ticks per core cycle (err " +
               err_text(summary.err_percent) + "); cycle figures are rough";
    return formatted("%.4f", summary.median) + " ticks per core cycle (err " + err_text(summary.err_percent) +
           ", " + std::to_string(calibration.ticks_per_cycle.size()) + " rounds)";
}

std::string hypervisor_text(const ProcessorFacts &processor) {
    if (!processor.hypervisor) return "no";
    return processor.hypervisor_vendor.empty() ? "yes" : "yes (" + processor.hypervisor_vendor + ")";
}

std::string confinement_text(const RunFacts &facts) {
    const std::string processor = "processor " + std::to_string(facts.processor_index);
    return facts.confined ? processor : "not confined (" + processor + " refused)";
}

std::string sampling_text(const Options &options) {
    return std::to_string(options.samples) + " of " + std::to_string(options.calls) +
           " calls per contestant and text, after " + std::to_string(options.warmup_rounds) +
           " warm-up rounds; order shuffled with seed " + std::to_string(options.seed);
}

// The header as (name, value) pairs: one list for the table, CSV and JSON.
std::vector<std::pair<std::string, std::string>> header_lines(const Report &report) {
    // Brand text is escaped before it enters a line, as it comes from the processor and may hold
    // characters that would upset the layout.
    const RunFacts &facts = report.facts;
    return {
        {"processor", facts.processor.brand.empty() ? "(no brand text)" : escaped(facts.processor.brand)},
        {"invariant TSC", yes_no(facts.processor.invariant_tsc)},
        {"hypervisor", hypervisor_text(facts.processor)},
        {"confined to", confinement_text(facts)},
        {"priority", facts.priority_raised ? "raised" : "not raised (not permitted)"},
        {"serialisation", serialisation_text(facts.rdtscp_used)},
        {"calibration", calibration_text(report.calibration)},
        {"samples", sampling_text(report.options)},
    };
}

// A cost per call in core cycles: precise with a usable calibration, else a
// whole number marked as rough.
std::string cycles_text(double ticks, const Calibration &calibration) {
    // No ratios means no divisor, so the cell shows a dash. Otherwise 30 ticks at 1.5 ticks per
    // cycle give "20.00", or "~20" when the calibration is not usable.
    if (calibration.ticks_per_cycle.empty()) return "-";
    const double cycles = ticks / calibration.summary.median;
    return calibration.usable() ? formatted("%.2f", cycles) : formatted("~%.0f", cycles);
}

// Columns padded to their widest entry, left-aligned where `left` says so,
// else right-aligned. The last entry of a row shorter than the rest runs on
// unpadded and widens nothing.
std::string aligned(const std::vector<std::vector<std::string>> &rows, const std::vector<bool> &left) {
    // The longest row sets the number of columns, and rows shorter than that are the ones whose
    // last entry may run on.
    std::size_t columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    std::vector<std::size_t> widths(columns, 0);
    // With three columns, the row {"a", "long remark"} widens the first column only: its second
    // entry is last in a short row, so it fails both parts of the test.
    for (const auto &row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            if (row.size() == columns || column + 1 < row.size())
                widths[column] = std::max(widths[column], row[column].size());
    std::string text;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::string &entry = row[column];
            // An entry that runs on can be longer than its column. Taking the smaller of the two
            // lengths makes the padding empty then, where a plain subtraction of unsigned sizes
            // would wrap to a huge count.
            const std::string pad(widths[column] - std::min(widths[column], entry.size()), ' ');
            if (column > 0) line += "  ";
            // The run-on entry is tested first, ahead of alignment. Columns past the end of `left`
            // count as right-aligned, so a short list is allowed.
            if (row.size() < columns && column + 1 == row.size())
                line += entry;
            else if (column < left.size() && left[column])
                line += entry + pad;
            else
                line += pad + entry;
        }
        // Padding after a left-aligned last column, or an empty last entry, would leave blanks at
        // the end of the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + "\r\n";
    }
    return text;
}

// Without a reference nothing can be wrong, so "unchecked" has to be decided before wrong() is
// asked; wrong() would return false and read as "ok".
std::string check_text(const Cell &cell) {
    if (!cell.expected) return "unchecked";
    return cell.wrong() ? "wrong" : "ok";
}

} // namespace

// Takes whether RDTSCP was used in this run, which can be false on a processor that has it.
std::string serialisation_text(bool rdtscp_used) {
    return rdtscp_used ? "CPUID, RDTSC before the loop; RDTSCP, CPUID after it"
                       : "CPUID, RDTSC before the loop; CPUID, RDTSC after it (no RDTSCP)";
}

std::string table_text(const Report &report) {
    std::string text;
    std::vector<std::vector<std::string>> header;
    // The colon joins the name before alignment, so it sits right behind the name and the padding
    // follows it.
    for (const auto &[name, value] : header_lines(report))
        header.push_back({name + ":", value});
    text += aligned(header, {true, true}) + "\r\n";

    const Calibration &calibration = report.calibration;
    // Two heading rows, names above units, go through the same alignment as the data. Each has
    // eight entries, which fixes the column count even when no routine was measured.
    std::vector<std::vector<std::string>> rows = {
        {"contestant", "text", "median", "min", "median", "min", "err%", ""},
        {"", "", "cycles", "cycles", "ticks", "ticks", "", ""},
    };
    const Measurement &measurement = report.measurement;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        for (std::size_t text_index = 0; text_index < report.options.texts.size(); ++text_index) {
            const Cell &cell = measurement.cells[routine][text_index];
            const CellCost &cost = report.costs[routine][text_index];
            std::vector<std::string> row{std::string(measurement.routines[routine]->name),
                                         in_quotes(report.options.texts[text_index].bytes)};
            if (cell.wrong()) {
                // This row ends at three entries, so the remark runs on across the figure columns
                // without widening the median column.
                row.push_back("WRONG: " + hex32(cell.value) + ", expected " + hex32(*cell.expected));
            } else {
                // The last column joins its marks with a comma: "unstable", "unchecked" or
                // "unstable, unchecked", and it stays empty for a checked, steady cell.
                std::string marks = cost.ticks.unstable ? "unstable" : "";
                if (!cell.expected) marks += marks.empty() ? "unchecked" : ", unchecked";
                row.insert(row.end(),
                           {cycles_text(cost.ticks.median, calibration),
                            cycles_text(cost.ticks.minimum, calibration),
                            formatted("%.2f", cost.ticks.median), formatted("%.2f", cost.ticks.minimum),
                            err_text(cost.ticks.err_percent), marks});
            }
            rows.push_back(std::move(row));
        }
    }
    return text + aligned(rows, {true, true, false, false, false, false, false, true});
}

// Every data row must have the ten fields named in the heading, so rows with less to say end in
// bare commas. Lines starting with # carry the header and come before the heading.
void write_csv(std::ostream &out, const Report &report) {
    out << "# hexlab samples\n";
    for (const auto &[name, value] : header_lines(report))
        out << "# " << name << ": " << value << "\n";
    out << "# ticks: one timed stretch of `calls` calls; net_ticks_per_call and cycles_per_call subtract the "
           "median "
           "null_routine stretch of the same text\n";
    out << "routine,family,check,text,text_hex,round,calls,ticks,net_ticks_per_call,cycles_per_call\n";
    // Quotes the field and doubles each quote inside it, as CSV asks, so a"b becomes "a""b" if
    // escaped() leaves the quote alone. Commas within the text then do not split the field.
    auto csv_text = [](const std::string &bytes) {
        std::string field = "\"";
        for (char c : escaped(bytes))
            field += c == '"' ? std::string("\"\"") : std::string(1, c);
        return field + "\"";
    };
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    const auto &texts = report.options.texts;
    // Null routine rows come first, with family and check empty and no net figures, since this is
    // the stretch the others have subtracted.
    for (std::size_t text = 0; text < texts.size(); ++text)
        for (std::size_t round = 0; round < measurement.null_ticks[text].size(); ++round)
            out << null_lab_routine.name << ",,," << csv_text(texts[text].bytes) << ','
                << hex_of(texts[text].bytes) << ',' << round << ',' << report.options.calls << ','
                << measurement.null_ticks[text][round] << ",,\n";
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        const auto &reference = measurement.references[routine];
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            const CellCost &cost = report.costs[routine][text];
            // The same index reads cell.ticks and cost.ticks_per_call, so the costs must hold one
            // entry per sample, in the same order. Rounds count from 0 at the first kept one.
            for (std::size_t round = 0; round < cell.ticks.size(); ++round) {
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ',' << check_text(cell) << ',' << csv_text(texts[text].bytes) << ','
                    << hex_of(texts[text].bytes) << ',' << round << ',' << report.options.calls << ','
                    << cell.ticks[round] << ',' << formatted("%.4f", cost.ticks_per_call[round]) << ',';
                // Without a calibration the last field stays empty, but the comma before it is
                // already written, so the row keeps its width.
                if (!calibration.ticks_per_cycle.empty())
                    out << formatted("%.4f", cost.ticks_per_call[round] / calibration.summary.median);
                out << "\n";
            }
            // A wrong cell was never timed, so the loop above writes nothing for it; this one row,
            // with its five measurement fields empty, keeps the failure visible in the file.
            if (cell.wrong())
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ",wrong," << csv_text(texts[text].bytes) << ',' << hex_of(texts[text].bytes)
                    << ",,,,,\n";
        }
    }
    // Calibration rows reuse the columns: `calls` holds the number of additions in the chain and
    // `ticks` its time. Each kept round gives a short and a long row.
    for (std::size_t round = 0; round < measurement.chain.size(); ++round) {
        out << "calibration_short,,,\"\",," << round << ',' << measurement.short_chain_adds << ','
            << measurement.chain[round].short_ticks << ",,\n";
        out << "calibration_long,,,\"\",," << round << ',' << measurement.long_chain_adds << ','
            << measurement.chain[round].long_ticks << ",,\n";
    }
}

namespace {

// Dividing by `scale` changes the unit: 1 keeps ticks, while the ticks per cycle give cycles, so a
// median of 30 at 1.5 becomes 20. The error is a percentage of its own median and needs no
// scaling. The caller must not pass zero.
nlohmann::json summary_json(const Summary &summary, double scale) {
    return {
        {"median", summary.median / scale},
        {"min", summary.minimum / scale},
        {"max", summary.maximum / scale},
        {"err_percent", std::isfinite(summary.err_percent) ? nlohmann::json(summary.err_percent) : nullptr},
        {"unstable", summary.unstable}};
}

} // namespace

// Gathers the whole document in memory and writes it in one go at the end. Unlike the CSV it keeps
// numbers, flags and missing values as JSON types, with null where there is no value.
void write_json(std::ostream &out, const Report &report) {
    using nlohmann::json;
    const RunFacts &facts = report.facts;
    const Options &options = report.options;
    const Calibration &calibration = report.calibration;
    const Measurement &measurement = report.measurement;

    json chain = json::array();
    for (const ChainSample &sample : measurement.chain)
        chain.push_back({{"short_ticks", sample.short_ticks}, {"long_ticks", sample.long_ticks}});
    // nlohmann::json sorts object keys by default, so the order written here is for the reader of
    // the code and does not reach the file.
    json header = {
        {"processor", escaped(facts.processor.brand)},
        {"invariant_tsc", facts.processor.invariant_tsc},
        {"hypervisor", facts.processor.hypervisor},
        {"hypervisor_vendor", escaped(facts.processor.hypervisor_vendor)},
        {"rdtscp", facts.processor.rdtscp},
        {"confined_processor", facts.confined ? json(facts.processor_index) : json(nullptr)},
        {"priority_raised", facts.priority_raised},
        {"serialisation", serialisation_text(facts.rdtscp_used)},
        {"calibration",
         {{"ticks_per_cycle", calibration.summary.median},
          {"err_percent", std::isfinite(calibration.summary.err_percent)
                              ? json(calibration.summary.err_percent)
                              : json(nullptr)},
          {"usable", calibration.usable()},
          {"short_chain_adds", measurement.short_chain_adds},
          {"long_chain_adds", measurement.long_chain_adds},
          {"samples", chain}}},
        {"samples", options.samples},
        {"warmup_rounds", options.warmup_rounds},
        {"calls_per_sample", options.calls},
        {"seed", options.seed},
    };
    json texts = json::array();
    // Each text's null ticks are stored unsubtracted beside that text, so the net figures can be
    // worked out again from raw_ticks.
    json null_ticks = json::array();
    for (std::size_t text = 0; text < options.texts.size(); ++text) {
        const std::string &bytes = options.texts[text].bytes;
        texts.push_back(
            {{"text", escaped(bytes)}, {"hex", hex_of(bytes)}, {"length", visible_length(bytes)}});
        null_ticks.push_back({{"text", escaped(bytes)}, {"ticks", measurement.null_ticks[text]}});
    }
    json results = json::array();
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        const auto &reference = measurement.references[routine];
        for (std::size_t text = 0; text < options.texts.size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            const CellCost &cost = report.costs[routine][text];
            // These keys are present for every pair of routine and text, wrong ones included,
            // whose raw_ticks are then empty. A null `expected` marks a routine without a
            // reference.
            json result = {
                {"routine", measurement.routines[routine]->name},
                {"family", reference ? json(reference->family) : json(nullptr)},
                {"text", escaped(options.texts[text].bytes)},
                {"check", check_text(cell)},
                {"value", cell.value},
                {"expected", cell.expected ? json(*cell.expected) : json(nullptr)},
                {"raw_ticks", cell.ticks},
                {"net_ticks_per_call", cost.ticks_per_call},
            };
            // The summaries are added only for a timed cell, and cycles only with a calibration,
            // so readers must allow for either key being absent.
            if (cost.timed) {
                result["ticks_per_call"] = summary_json(cost.ticks, 1);
                if (!calibration.ticks_per_cycle.empty())
                    result["cycles_per_call"] = summary_json(cost.ticks, calibration.summary.median);
            }
            results.push_back(std::move(result));
        }
    }
    const json document = {{"program", "hexlab"},
                           {"header", header},
                           {"texts", texts},
                           {"null_routine", null_ticks},
                           {"results", results}};
    // An indent of 1 puts each array element on a line of its own, one space deeper per level.
    out << document.dump(1) << "\n";
}
