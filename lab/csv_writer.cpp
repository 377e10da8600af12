#include "lab/header_facts.h"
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
    out << "routine,family,check,text,text_hex,round,calls,ticks,net_ticks_per_call,cycles_per_call\n";
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    const auto &texts = report.options.texts;
    for (std::size_t text = 0; text < texts.size(); ++text)
        for (std::size_t round = 0; round < measurement.null_ticks[text].size(); ++round)
            out << null_lab_routine.name << ",,," << quoted_field(texts[text].bytes) << ','
                << hex_of(texts[text].bytes) << ',' << round << ',' << report.options.calls << ','
                << measurement.null_ticks[text][round] << ",,\n";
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
                out << "\n";
            }
            if (cell.wrong())
                out << measurement.routines[routine]->name << ',' << (reference ? reference->family : "")
                    << ",wrong," << quoted_field(texts[text].bytes) << ',' << hex_of(texts[text].bytes)
                    << ",,,,,\n";
        }
    }
    for (std::size_t round = 0; round < measurement.chain.size(); ++round) {
        out << "calibration_short,,,\"\",," << round << ',' << measurement.short_chain_adds << ','
            << measurement.chain[round].short_ticks << ",,\n";
        out << "calibration_long,,,\"\",," << round << ',' << measurement.long_chain_adds << ','
            << measurement.chain[round].long_ticks << ",,\n";
    }
    return out.str();
}
