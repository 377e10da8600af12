#include "hexlab/analysis/cell_costs.h"

#include "hexlab/analysis/busy_rounds.h"
#include "hexlab/analysis/calibration.h"
#include "hexlab/analysis/counted_rounds.h"
#include "hexlab/analysis/inference.h"

#include <algorithm>
#include <optional>

namespace {

// The null routine's ticks for `calls` calls on one text: its median, or
// the line through its medians at two counts.
struct NullModel {
    double long_median = 0, short_median = 0;
    std::uint32_t long_calls = 0, short_calls = 0;
    double ticks(std::uint32_t calls) const {
        if (short_calls == long_calls) return long_median;
        const double slope = (long_median - short_median) / (double(long_calls) - double(short_calls));
        return short_median + slope * (double(calls) - double(short_calls));
    }
};

// The null routine's cost model of one text, from its counted rounds.
// The median of the counted samples, of their quiet mode where they are
// bimodal: the null routine under the cells' rule.
double quiet_median(const std::vector<double> &counted) {
    return median_of(selected(counted, quiet_mode_marks(counted, find_modes(counted))));
}

NullModel null_model(const Measurement &measurement, std::size_t text, const std::vector<bool> &busy,
                     const std::vector<double> &steady) {
    const std::vector<bool> counted = counted_rounds(measurement.null_ticks[text].size(), busy);
    NullModel null;
    null.long_median = quiet_median(selected(at_steady_clock(measurement.null_ticks[text], steady), counted));
    null.long_calls = null.short_calls = measurement.null_calls[text];
    if (text < measurement.null_short_ticks.size() && !measurement.null_short_ticks[text].empty()) {
        null.short_median =
            quiet_median(selected(at_steady_clock(measurement.null_short_ticks[text], steady), counted));
        null.short_calls = measurement.null_short_calls[text];
    }
    return null;
}

// A slow mode the host's state does not explain is the routine's own state:
// both modes count, so the figure is the mixture's. So is a slow mode that
// holds most of the samples: the host's slow rounds are the busy rule's to
// find, and a quiet "mode" of a tenth of them was a low tail (Tehex2dw at
// 14.03 cycles in a launch whose rounds ran at 15.0).
void keep_the_routines_own_states(CellFigure &cell, const LaunchSamples &gross,
                                  const std::vector<double> &host, Estimator estimator) {
    Modes &modes = cell.modes[0];
    if (!modes.bimodal) return;
    const auto host_explains_them = [&] {
        return host_explains(levelled_by_group(gross.launches[0], gross.groups_of(0)), modes, host);
    };
    // Too few quick samples for a quiet mode (a short launch's tenth): the
    // figure is the mixture's already; whether the host could be in it.
    if (!modes.quiet_found) {
        modes.host_explained = host_explains_them();
        return;
    }
    const bool quiet_is_most = 2 * modes.quiet > gross.launches[0].size();
    if (quiet_is_most && host_explains_them()) return;
    modes.host_explained = false;
    cell.in_mode[0].assign(gross.launches[0].size(), true);
    cell.figure = figure_over_launches(gross, estimator_quantile(estimator));
}

// The groups of a launch's counted samples: where a drawn routine's code
// was; none as built.
std::vector<std::vector<std::uint32_t>> groups_of(const std::vector<std::uint32_t> &placements,
                                                  const std::vector<bool> &counted) {
    if (placements.empty()) return {};
    std::vector<std::uint32_t> groups;
    for (std::size_t round = 0; round < placements.size() && round < counted.size(); ++round)
        if (counted[round]) groups.push_back(placements[round]);
    return {groups};
}

// Samples of `calls` calls, each at the launch's clock, as costs per call,
// less the null routine's cost. The figure comes from the counted samples,
// from their quiet mode where they are bimodal; the modes are found on the
// gross cost, which the null routine's cost cannot bring near zero, and the
// figure moved by the null cost after. Outliers are counted, not left out:
// the quantiles need no trimming, and trimming biased them.
CellCost cost_of(const std::vector<double> &ticks, std::uint32_t calls, const NullModel &null,
                 const std::vector<bool> &counted, Estimator estimator, const std::vector<double> &host,
                 const std::vector<std::uint32_t> &placements = {}) {
    CellCost cost;
    cost.timed = !ticks.empty();
    const double null_per_call = null.ticks(calls) / calls;
    std::vector<double> gross;
    for (double sample : ticks) {
        gross.push_back(sample / calls);
        cost.ticks_per_call.push_back(gross.back() - null_per_call);
    }
    if (!cost.timed) return cost;
    const std::size_t rounds = ticks.size();
    cost.busy_left_out = rounds - static_cast<std::size_t>(std::count(counted.begin(), counted.end(), true));
    cost.code_placements = placements;
    const LaunchSamples counted_gross{{selected(gross, counted)}, groups_of(placements, counted)};
    CellFigure cell = cell_figure(counted_gross, estimator_quantile(estimator));
    keep_the_routines_own_states(cell, counted_gross, selected(host, counted), estimator);
    cost.modes = cell.modes[0];
    // Only where the host's slow state may be the mode it could not cut: its
    // signal rose with it, and it stands as far up as the busy rule asks of
    // the host's slow mode (a mode 1.5 % up is the clock's steps).
    cost.launches_without_quiet_mode = cost.modes.bimodal && !cost.modes.quiet_found &&
                                       cost.modes.host_explained &&
                                       cost.modes.slow_percent >= 100 * busy_least_mode_rise;
    cost.kept = counted;
    // index: the place of a counted round among the counted ones.
    for (std::size_t round = 0, index = 0; round < rounds; ++round) {
        if (!counted[round]) continue;
        if (!cell.in_mode[0][index]) {
            cost.kept[round] = false;
            ++cost.mode_left_out;
        }
        ++index;
    }
    const std::vector<double> kept = selected(cost.ticks_per_call, cost.kept);
    const std::vector<bool> outliers = outlier_marks(selected(gross, cost.kept));
    cost.outliers = static_cast<std::size_t>(std::count(outliers.begin(), outliers.end(), true));
    cost.ticks = summarise(kept);
    const Summary gross_summary = summarise(selected(gross, cost.kept));
    cost.ticks.err_percent = gross_summary.err_percent;
    cost.ticks.unstable = gross_summary.unstable;
    cost.figure = cell.figure;
    cost.figure.value -= null_per_call;
    cost.figure.low -= null_per_call;
    cost.figure.high -= null_per_call;
    cost.estimate = cost.figure.interval();
    return cost;
}

// A placed copy's rounds that count: those of the quiet rounds it was
// sampled in, by the same rule as the cells'.
std::vector<bool> counted_samples(const PlacedCell &cell, std::size_t rounds, const std::vector<bool> &busy) {
    const std::vector<bool> counted = counted_rounds(rounds, busy);
    std::vector<bool> samples;
    for (std::size_t round : cell.rounds)
        samples.push_back(round < counted.size() ? bool(counted[round]) : true);
    return samples;
}

} // namespace

std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement, const std::vector<bool> &busy,
                                              Estimator estimator, const std::vector<double> &steady) {
    std::vector<NullModel> nulls;
    for (std::size_t text = 0; text < measurement.null_ticks.size(); ++text)
        nulls.push_back(null_model(measurement, text, busy, steady));
    // The watch's signal, at the launch's clock like the samples.
    const std::vector<double> host = at_steady_clock(measurement.round_reference_ticks, steady);
    std::vector<std::vector<CellCost>> costs(measurement.cells.size());
    const auto cost_of_cell = [&](std::size_t routine, std::size_t text, const NullModel &null) {
        const Cell &cell = measurement.cells[routine][text];
        const std::vector<bool> counted = counted_rounds(cell.ticks.size(), busy);
        const bool drawn = routine < measurement.drawn.size() && measurement.drawn[routine] &&
                           measurement.code_placements.size() == cell.ticks.size();
        return cost_of(at_steady_clock(cell.ticks, steady), cell.calls, null, counted, estimator, host,
                       drawn ? measurement.code_placements : std::vector<std::uint32_t>{});
    };
    // The latency loop's own cost beyond the throughput loop's, per call,
    // as its null routine's row gives it; taken off every latency row.
    std::optional<std::size_t> latency_null;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
        if (measurement.routines[routine] && measurement.routines[routine]->name == latency_null_row)
            latency_null = routine;
    std::vector<NullModel> latency_nulls = nulls;
    for (std::size_t text = 0; latency_null && text < nulls.size(); ++text) {
        const CellCost chain = measurement.cells[*latency_null][text].wrong()
                                   ? CellCost{}
                                   : cost_of_cell(*latency_null, text, nulls[text]);
        const double per_call = chain.timed ? chain.estimate.estimate : 0;
        latency_nulls[text].long_median += per_call * latency_nulls[text].long_calls;
        latency_nulls[text].short_median += per_call * latency_nulls[text].short_calls;
    }
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine) {
        const bool latency = latency_null && routine != latency_null &&
                             routine < measurement.routines.size() &&
                             is_latency_row(measurement.routines[routine]->name);
        for (std::size_t text = 0; text < measurement.cells[routine].size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            if (cell.wrong()) {
                costs[routine].emplace_back();
                continue;
            }
            const std::size_t rounds = cell.ticks.size();
            CellCost cost = cost_of_cell(routine, text, latency ? latency_nulls[text] : nulls[text]);
            cost.few_quiet = cost.timed && busy.size() == rounds && cost.busy_left_out == 0 &&
                             std::count(busy.begin(), busy.end(), true) > 0;
            costs[routine].push_back(std::move(cost));
        }
    }
    return costs;
}

CellCost placed_cost(const Measurement &measurement, std::size_t copy, std::size_t text, Estimator estimator,
                     const std::vector<bool> &busy, const std::vector<double> &steady) {
    const PlacedCell &cell = measurement.placed_cells[copy][text];
    if (cell.wrong()) return {};
    const std::size_t rounds = measurement.null_ticks[text].size();
    // The samples and the watch's signal in the rounds the copy was sampled in.
    std::vector<double> ticks, host;
    for (std::size_t sample = 0; sample < cell.ticks.size() && sample < cell.rounds.size(); ++sample) {
        const std::size_t round = cell.rounds[sample];
        ticks.push_back(static_cast<double>(cell.ticks[sample]) * clock_factor(steady, round));
        if (round < measurement.round_reference_ticks.size())
            host.push_back(measurement.round_reference_ticks[round] * clock_factor(steady, round));
    }
    CellCost cost = cost_of(ticks, cell.calls, null_model(measurement, text, busy, steady),
                            counted_samples(cell, rounds, busy), estimator, host);
    cost.few_quiet = cost.timed && cost.busy_left_out == 0 && std::count(busy.begin(), busy.end(), true) > 0;
    return cost;
}
