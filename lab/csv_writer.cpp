#include "lab/header_facts.h"
#include "lab/placement_figures.h"
#include "lab/placements.h"
#include "lab/report_format.h"
#include "lab/texts.h"
#include "lab/writers.h"

#include <sstream>

namespace {

// A text as one CSV field: escaped, in quotes, quotes doubled.
std::string quoted_field(const std::string &bytes) {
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
    out << "# ticks: one timed stretch of `calls` calls; net_ticks_per_call and cycles_per_call subtract the "
           "median "
           "null_routine stretch of the same text\n";
    out << "# placement: built, or the placed copy the row times; code_offset: its entry's address modulo "
        << placement_page << "\n";
    out << "routine,family,check,text,text_hex,round,calls,ticks,net_ticks_per_call,cycles_per_call,"
           "placement,"
           "code_offset\n";
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    const auto &texts = report.options.texts;
    for (std::size_t text = 0; text < texts.size(); ++text)
        for (std::size_t round = 0; round < measurement.null_ticks[text].size(); ++round)
            out << null_lab_routine.name << ",,," << quoted_field(texts[text].bytes) << ','
                << hex_of(texts[text].bytes) << ',' << round << ',' << report.options.calls << ','
                << measurement.null_ticks[text][round] << ",,,built,"
                << page_offset_of(null_lab_routine.routine) << "\n";
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        const auto &reference = measurement.references[routine];
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            const CellCost &cost = report.costs[routine][text];
            for (std::size_t round = 0; round < cell.ticks.size(); ++round) {
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ',' << check_text(cell) << ',' << quoted_field(texts[text].bytes) << ','
                    << hex_of(texts[text].bytes) << ',' << round << ',' << report.options.calls << ','
                    << cell.ticks[round] << ',' << formatted("%.4f", cost.ticks_per_call[round]) << ',';
                if (!calibration.ticks_per_cycle.empty())
                    out << formatted("%.4f", cost.ticks_per_call[round] / calibration.summary.median);
                out << ",built," << page_offset_of(measurement.routines[routine]->routine) << "\n";
            }
            if (cell.wrong())
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ",wrong," << quoted_field(texts[text].bytes) << ',' << hex_of(texts[text].bytes)
                    << ",,,,,,built," << page_offset_of(measurement.routines[routine]->routine) << "\n";
        }
    }
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        const PlacedCopy &placed = measurement.copies[copy];
        const auto &reference = measurement.references[placed.routine];
        const std::string routine_fields =
            std::string(placed.copy.name) + ',' + (reference ? reference->family : "") + ',';
        const std::string placement_fields = std::string(",") + placements()[placed.placement].name + ',' +
                                             std::to_string(placed.page_offset) + "\n";
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const std::string text_fields =
                quoted_field(texts[text].bytes) + ',' + hex_of(texts[text].bytes) + ',';
            if (measurement.placed_cells[copy][text].wrong()) {
                out << routine_fields << "wrong," << text_fields << ",,,," << placement_fields;
                continue;
            }
            const CellCost cost = placed_cost(report, copy, text);
            for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round) {
                out << routine_fields << "ok," << text_fields << round << ',' << report.options.calls << ','
                    << measurement.placed_cells[copy][text].ticks[round] << ','
                    << formatted("%.4f", cost.ticks_per_call[round]) << ',';
                if (!calibration.ticks_per_cycle.empty())
                    out << formatted("%.4f", cost.ticks_per_call[round] / calibration.summary.median);
                out << placement_fields;
            }
        }
    }
    for (std::size_t round = 0; round < measurement.chain.size(); ++round) {
        out << "calibration_short,,,\"\",," << round << ',' << measurement.short_chain_adds << ','
            << measurement.chain[round].short_ticks << ",,,,\n";
        out << "calibration_long,,,\"\",," << round << ',' << measurement.long_chain_adds << ','
            << measurement.chain[round].long_ticks << ",,,,\n";
    }
    return out.str();
}
