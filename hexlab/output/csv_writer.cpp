/*
 * Writes a whole report as CSV: comment lines and column names, then a row per sample for the null
 * routine, the routines as built, their placed copies and the two probes. All kinds of row share
 * one set of columns, so what does not apply to a kind is left empty, not left out. The small
 * field helpers therefore yield the same number of commas whether or not they have a value. Some
 * of them begin with a comma and some do not, which decides how the row writers join them.
 */
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/header_facts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/csv_field.h"
#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"

#include <algorithm>
#include <sstream>

namespace {

// The estimate and its interval in cycles, three fields; empty without a
// calibration.
std::string estimate_fields(const CellCost &cost, const Calibration &calibration) {
    if (calibration.ticks_per_cycle.empty()) return ",,";
    // The estimates are in ticks; dividing by the median ticks per cycle turns them into core
    // cycles. An estimate of 30 ticks at 1.5 ticks a cycle is written as 20.0000.
    const double scale = calibration.summary.median;
    const std::string estimate = formatted("%.4f", cost.estimate.estimate / scale);
    // No interval where the table shows none.
    if (!cost.estimate.exact) return estimate + ",,";
    return estimate + ',' + formatted("%.4f", cost.estimate.low / scale) + ',' +
           formatted("%.4f", cost.estimate.high / scale);
}

// With --relative-to: the cell's ratio to the reference and its interval,
// three fields; empty without.
std::string relative_fields(const Report &report, std::size_t routine, std::size_t text) {
    // The outer test comes first because relative is empty without --relative-to and could not be
    // indexed. A cell without samples has no ratio either and gets the same three empty fields.
    if (report.relative.empty() || report.relative[routine][text].samples == 0) return ",,,";
    const Figure &ratio = report.relative[routine][text];
    return ',' + formatted("%.5f", ratio.value) + ',' + formatted("%.5f", ratio.low) + ',' +
           formatted("%.5f", ratio.high);
}

// The cell's instructions per call and per cycle, two fields; empty where
// there are none.
std::string instruction_fields(const Report &report, std::size_t routine, std::size_t text) {
    const Cell &cell = report.measurement.cells[routine][text];
    const std::optional<double> &rate = report.instructions_per_cycle[routine][text];
    // The two are tested apart: a cell can have a count of instructions and still no rate.
    return ',' + (cell.instructions ? std::to_string(*cell.instructions) : "") + ',' +
           (rate ? formatted("%.4f", *rate) : "");
}

// Empty without a calibration, which also keeps the division from using a median that was never
// measured.
std::string cycles_field(double ticks, const Calibration &calibration) {
    return calibration.ticks_per_cycle.empty() ? "" : formatted("%.4f", ticks / calibration.summary.median);
}

// ",N": the launch, counted from 1, whose rounds hold the pooled round.
std::string launch_field(const Report &report, std::size_t round) {
    // A report that pools no launches counts as launch 1 throughout.
    std::size_t launch = 1;
    if (report.launches) {
        const auto &first = report.launches->first_round;
        // upper_bound finds the first launch that starts after the round, so its index is already
        // the number counted from 1. With first rounds 0, 100 and 200, round 150 gives 2, and so
        // does round 100 itself. first_round must be ascending.
        launch =
            static_cast<std::size_t>(std::upper_bound(first.begin(), first.end(), round) - first.begin());
    }
    std::string field = ",";
    field += std::to_string(launch);
    return field;
}

const char *busy_field(const Report &report, std::size_t round) {
    // A round past the end of the marks counts as not busy.
    return round < report.busyness.busy.size() && report.busyness.busy[round] ? "1" : "0";
}

// The text's two fields: as escaped characters and as hex bytes.
std::string text_fields(const LabText &text) {
    // Only the first field is quoted; the hex bytes need no quoting.
    return csv_field(escaped(text.bytes)) + ',' + hex_of(text.bytes);
}

// What the file holds, as comment lines, then the column names.
void write_heading(std::ostream &out, const Report &report) {
    out << "# hexlab samples\n";
    for (const HeaderFact &fact : header_facts(report))
        out << "# " << fact.name << ": " << csv_comment(fact.text) << "\n";
    // The percentage comes from interval_confidence, so the notes below follow a change of that
    // constant.
    const std::string interval = formatted("%.0f%%", 100 * interval_confidence) + " interval";
    out << "# kept: 1 where the sample counts for the estimate (a quiet round's, of the quiet mode where the "
           "cell's samples are bimodal; outliers count); every sample has a row; "
           "estimate_cycles, ci_low_cycles, ci_high_cycles: the cell's estimate and its "
        << interval
        << ", on each of its rows; ratio_to_reference, ratio_ci_low, ratio_ci_high: with --relative-to, the "
           "median of the cell's per-round ratios to that routine and its "
        << interval << "\n";
    out << "# ticks: one timed stretch of `calls` calls; net_ticks_per_call and cycles_per_call subtract the "
           "null_routine's median for that many calls on the same text\n";
    out << "# placement: built, or the placed copy the row times; code_offset: its entry's address modulo "
        << placement_page << "\n";
    out << "# instructions_per_call: executed by one call on the text, counted by single-stepping it; "
           "instructions_per_cycle: that over the cell's estimate in cycles, none under one cycle\n";
    // These are 23 columns, so every row below needs 22 separating commas. A new column means
    // changing each row writer, its runs of bare commas included, or the later fields shift under
    // the wrong names.
    out << "routine,family,check,text,text_hex,round,calls,ticks,net_ticks_per_call,cycles_per_call,kept,"
           "busy_round,estimate_cycles,ci_low_cycles,ci_high_cycles,placement,code_offset,launch,"
           "ratio_to_reference,ratio_ci_low,ratio_ci_high,instructions_per_call,instructions_per_cycle\n";
}

// The null routine's samples on each text, of both its call counts.
void write_null_rows(std::ostream &out, const Report &report) {
    const Measurement &measurement = report.measurement;
    // Starts with its own comma and fills placement and code_offset; it is the same for every null
    // row.
    const std::string null_placement = ",built," + std::to_string(page_offset_of(null_lab_routine.routine));
    for (std::size_t text = 0; text < report.options.texts.size(); ++text) {
        const std::string fields = text_fields(report.options.texts[text]);
        // Shared by both call counts, so that their rows differ only in calls and ticks. Family,
        // check, net ticks, cycles, kept and the estimate stay empty, but the round still gets its
        // busy mark and launch.
        auto null_rows = [&](const std::vector<std::uint64_t> &ticks, std::uint32_t calls) {
            for (std::size_t round = 0; round < ticks.size(); ++round)
                out << null_lab_routine.name << ",,," << fields << ',' << round << ',' << calls << ','
                    << ticks[round] << ",,,," << busy_field(report, round) << ",,," << null_placement
                    << launch_field(report, round) << ",,,,,\n";
        };
        null_rows(measurement.null_ticks[text], measurement.null_calls[text]);
        // The short runs may cover fewer texts than the options list, or none, hence the test
        // before indexing.
        if (text < measurement.null_short_ticks.size())
            null_rows(measurement.null_short_ticks[text], measurement.null_short_calls[text]);
    }
}

// A row per kept sample of each routine as built on each text, and one more
// where its result was wrong.
void write_routine_rows(std::ostream &out, const Report &report) {
    const Measurement &measurement = report.measurement;
    const Calibration &calibration = report.calibration;
    const auto &texts = report.options.texts;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        // Optional: a routine without a reference keeps an empty family field.
        const auto &reference = measurement.references[routine];
        const std::string routine_fields =
            std::string(measurement.routines[routine]->name) + ',' + (reference ? reference->family : "");
        const std::string placement =
            ",built," + std::to_string(page_offset_of(measurement.routines[routine]->routine));
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            const CellCost &cost = report.costs[routine][text];
            // The round indexes cell.ticks, cost.ticks_per_call and cost.kept alike, so the costs
            // must cover every sample of the cell. The estimate, the ratio and the instruction
            // counts belong to the cell and repeat on each of its rows.
            for (std::size_t round = 0; round < cell.ticks.size(); ++round)
                out << routine_fields << ',' << check_name(cell.check()) << ',' << text_fields(texts[text])
                    << ',' << round << ',' << cell.calls << ',' << cell.ticks[round] << ','
                    << formatted("%.4f", cost.ticks_per_call[round]) << ','
                    << cycles_field(cost.ticks_per_call[round], calibration) << ','
                    << (cost.kept[round] ? '1' : '0') << ',' << busy_field(report, round) << ','
                    << estimate_fields(cost, calibration) << placement << launch_field(report, round)
                    << relative_fields(report, routine, text) << instruction_fields(report, routine, text)
                    << "\n";
            // Written after any samples, and also when there are none, so a wrong result shows up
            // in either case. The ten commas leave round to ci_high_cycles empty.
            if (cell.wrong())
                out << routine_fields << ",wrong," << text_fields(texts[text]) << ",,,,,,,,,," << placement
                    << ",,,,,,\n";
        }
    }
}

// A copy's rows count its own samples; they are not matched to rounds.
void write_copy_rows(std::ostream &out, const Report &report) {
    const Measurement &measurement = report.measurement;
    const auto &texts = report.options.texts;
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        const PlacedCopy &placed = measurement.copies[copy];
        const auto &reference = measurement.references[placed.routine];
        // Unlike its namesake in write_routine_rows, this one ends in a comma, ready for the check
        // field.
        const std::string routine_fields =
            std::string(placed.copy.name) + ',' + (reference ? reference->family : "") + ',';
        // A copy reports its recorded page offset, where the routines as built take theirs from
        // the address of their code.
        const std::string placement_fields =
            std::string(",") + placements()[placed.placement].name + ',' + std::to_string(placed.page_offset);
        for (std::size_t text = 0; text < texts.size(); ++text) {
            const PlacedCell &cell = measurement.placed_cells[copy][text];
            const std::string cell_fields = text_fields(texts[text]) + ',';
            // A wrong copy gets this one row and no samples, and its entry in placed_costs is not
            // read. Nine commas suffice here because cell_fields ends in one.
            if (cell.wrong()) {
                out << routine_fields << "wrong," << cell_fields << ",,,,,,,,," << placement_fields
                    << ",,,,,,\n";
                continue;
            }
            const CellCost &cost = report.placed_costs[copy][text];
            // The round column holds the index among the copy's own samples, so busy_round stays
            // empty. The pooled round kept in cell.rounds serves only to find the launch.
            for (std::size_t sample = 0; sample < cost.ticks_per_call.size(); ++sample)
                out << routine_fields << "ok," << cell_fields << sample << ',' << cell.calls << ','
                    << cell.ticks[sample] << ',' << formatted("%.4f", cost.ticks_per_call[sample]) << ','
                    << cycles_field(cost.ticks_per_call[sample], report.calibration) << ','
                    << (cost.kept[sample] ? '1' : '0') << ",," << estimate_fields(cost, report.calibration)
                    << placement_fields << launch_field(report, cell.rounds[sample]) << ",,,,,\n";
        }
    }
}

// The short and the long run of a probe, a row each per kept round.
void write_probe_rows(std::ostream &out, const Report &report, const char *name,
                      const std::vector<ProbeSample> &samples, std::uint32_t short_adds,
                      std::uint32_t long_adds) {
    for (std::size_t round = 0; round < samples.size(); ++round) {
        // The calls column holds the number of adds here, and the text is an empty quoted field.
        // Ticks are written raw, with no net figure or estimate, so a reader can redo the
        // calibration from the short and long rows of a round.
        out << name << "_short,,,\"\",," << round << ',' << short_adds << ',' << samples[round].short_ticks
            << ",,,," << busy_field(report, round) << ",,,,," << launch_field(report, round) << ",,,,,\n";
        out << name << "_long,,,\"\",," << round << ',' << long_adds << ',' << samples[round].long_ticks
            << ",,,," << busy_field(report, round) << ",,,,," << launch_field(report, round) << ",,,,,\n";
    }
}

} // namespace

std::string csv_text(const Report &report) {
    const Measurement &measurement = report.measurement;
    std::ostringstream out;
    // Must come first, since it ends with the column names that the rows rely on.
    write_heading(out, report);
    write_null_rows(out, report);
    write_routine_rows(out, report);
    write_copy_rows(out, report);
    write_probe_rows(out, report, "calibration", measurement.chain, measurement.short_chain_adds,
                     measurement.long_chain_adds);
    write_probe_rows(out, report, "wide_adds", measurement.wide_adds, measurement.short_wide_adds,
                     measurement.long_wide_adds);
    return whole_text(out);
}
