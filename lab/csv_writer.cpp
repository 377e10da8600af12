/*
 * Writes a report as CSV text: comment lines, a row of column names, then rows for the null
 * routine, the measured routines, the calibration chains and the wide additions. The kinds of row
 * share the same 15 columns and leave empty those that do not apply, so a change to the columns
 * must be made in each place that writes a row. Costs, calibration and busy rounds come ready from
 * the report; here they are only looked up, and scaled from ticks to cycles.
 */
#include "lab/header_facts.h"
#include "lab/report_format.h"
#include "lab/texts.h"
#include "lab/writers.h"

#include <sstream>

namespace {

// A text as one CSV field: escaped, in quotes, quotes doubled.
std::string quoted_field(const std::string &bytes) {
    // Escaping comes first, so a quote already has its backslash when it is doubled: a"b becomes
    // "a\""b".
    std::string field = "\"";
    for (char c : escaped(bytes))
        field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

} // namespace

std::string csv_text(const Report &report) {
    std::ostringstream out;
    out << "# hexlab samples\n";
    for (const HeaderFact &fact : header_facts(report))
        out << "# " << fact.name << ": " << fact.text << "\n";
    out << "# kept: 1 where the sample counts for the estimate (a quiet round, not an outlier); "
           "estimate_cycles, "
           "ci_low_cycles, ci_high_cycles: the cell's estimate and its 95% interval, on each of its rows\n";
    out << "# ticks: one timed stretch of `calls` calls; net_ticks_per_call and cycles_per_call subtract the "
           "null_routine's median for that many calls on the same text\n";
    out << "routine,family,check,text,text_hex,round,calls,ticks,net_ticks_per_call,cycles_per_call,kept,"
           "busy_round,"
           "estimate_cycles,ci_low_cycles,ci_high_cycles\n";
    // Entries are matched by index: the null ticks and calls need one entry per text, the
    // references, cells and costs one per routine, and the last two one per text within that.
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    const auto &texts = report.options.texts;
    // Rounds past the end of the busy list are written as not busy.
    auto busy_round = [&](std::size_t round) {
        return round < report.busyness.busy.size() && report.busyness.busy[round] ? "1" : "0";
    };
    for (std::size_t text = 0; text < texts.size(); ++text) {
        auto null_rows = [&](const std::vector<std::uint64_t> &ticks, std::uint32_t calls) {
            for (std::size_t round = 0; round < ticks.size(); ++round)
                out << null_lab_routine.name << ",,," << quoted_field(texts[text].bytes) << ','
                    << hex_of(texts[text].bytes) << ',' << round << ',' << calls << ',' << ticks[round]
                    << ",,,," << busy_round(round) << ",,,\n";
        };
        null_rows(measurement.null_ticks[text], measurement.null_calls[text]);
        // The short null samples may be absent for a text. Their rows carry the same routine name,
        // with their own count in the calls column.
        if (text < measurement.null_short_ticks.size())
            null_rows(measurement.null_short_ticks[text], measurement.null_short_calls[text]);
    }
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        // May be empty; the family column then stays blank.
        const auto &reference = measurement.references[routine];
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            const CellCost &cost = report.costs[routine][text];
            for (std::size_t round = 0; round < cell.ticks.size(); ++round) {
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ',' << check_text(cell) << ',' << quoted_field(texts[text].bytes) << ','
                    << hex_of(texts[text].bytes) << ',' << round << ',' << cell.calls << ','
                    << cell.ticks[round] << ',' << formatted("%.4f", cost.ticks_per_call[round]) << ',';
                // Without calibration samples the cycle columns stay empty, but their commas are
                // still written to keep the later fields in place.
                const bool cycles = !calibration.ticks_per_cycle.empty();
                // Ticks per core cycle: with a median of 2, a cost of 50 ticks per call is written
                // as 25.0000 cycles.
                const double scale = calibration.summary.median;
                if (cycles) out << formatted("%.4f", cost.ticks_per_call[round] / scale);
                out << ',' << (cost.kept[round] ? '1' : '0') << ',' << busy_round(round) << ',';
                // The estimate and its interval belong to the whole cell, so the same three values
                // repeat on each of its rows.
                if (cycles)
                    out << formatted("%.4f", cost.estimate.estimate / scale) << ','
                        << formatted("%.4f", cost.estimate.low / scale) << ','
                        << formatted("%.4f", cost.estimate.high / scale);
                else
                    out << ",,";
                out << "\n";
            }
            // This row comes on top of any sample rows, so a wrong cell shows up even when it has
            // no ticks.
            if (cell.wrong())
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ",wrong," << quoted_field(texts[text].bytes) << ',' << hex_of(texts[text].bytes)
                    << ",,,,,,,,,,\n";
        }
    }
    // Each round gives two rows, and the calls column holds the number of additions in the chain,
    // not of calls.
    for (std::size_t round = 0; round < measurement.chain.size(); ++round) {
        out << "calibration_short,,,\"\",," << round << ',' << measurement.short_chain_adds << ','
            << measurement.chain[round].short_ticks << ",,,," << busy_round(round) << ",,,\n";
        out << "calibration_long,,,\"\",," << round << ',' << measurement.long_chain_adds << ','
            << measurement.chain[round].long_ticks << ",,,," << busy_round(round) << ",,,\n";
    }
    // Laid out like the calibration rows but counted by its own length, so an empty series adds no
    // rows.
    for (std::size_t round = 0; round < measurement.wide_adds.size(); ++round) {
        out << "wide_adds_short,,,\"\",," << round << ',' << measurement.short_wide_adds << ','
            << measurement.wide_adds[round].short_ticks << ",,,," << busy_round(round) << ",,,\n";
        out << "wide_adds_long,,,\"\",," << round << ',' << measurement.long_wide_adds << ','
            << measurement.wide_adds[round].long_ticks << ",,,," << busy_round(round) << ",,,\n";
    }
    return out.str();
}
