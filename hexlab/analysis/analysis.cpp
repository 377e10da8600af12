/*
 * Turns the raw tick samples of a measurement into costs per call, rankings and ratios.
 * find_busy_rounds first holds several signals per round against their quiet levels and marks the
 * rounds that ran slow. The marks then go to calibrate, cell_costs and placed_cost, which leave
 * those rounds out if enough others remain and, for the costs, take off what the null routine
 * needs. Each cost carries ticks_per_call and kept, two vectors with one entry per sample, and the
 * rankings and ratios read them side by side, so their indexes must stay in step.
 */
#include "hexlab/analysis/analysis.h"

#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/modes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The quiet level of one signal and the limit that goes with it. Both stay 0 for an empty signal.
struct Floor {
    double value = 0;
    double limit = 0; // above it a round is busy
};

// See busy_marks in analysis.h.
Floor quiet_floor(const std::vector<double> &values) {
    Floor floor;
    if (values.empty()) return floor;
    const Modes modes = find_modes(values);
    // With two modes the split between them is the limit, so the whole upper mode is busy, and the
    // floor is the median of the lower one.
    if (modes.quiet_found) {
        std::vector<double> quiet;
        for (double value : values)
            if (value <= modes.split) quiet.push_back(value);
        floor.value = median_of(quiet);
        floor.limit = modes.split;
        return floor;
    }
    // With one mode the limit lies above the median by the larger of two margins. The share of the
    // median matters for a very steady signal: its deviation is close to 0, and without that share
    // tiny differences would mark rounds busy.
    floor.value = median_of(values);
    const double spread = mad_to_sigma * median_absolute_deviation(values, floor.value);
    floor.limit = floor.value + std::max(busy_least_margin * std::fabs(floor.value), busy_spreads * spread);
    return floor;
}

// How far the busy rounds lie above the floor, as a median in percent: with a floor of 2, busy
// values of 2.2, 2.6 and 3 are 10, 30 and 50 percent above it, which gives 30. The result is 0
// without busy rounds or without a positive floor. busy needs an entry for every value.
double median_excess_percent(const std::vector<double> &values, const std::vector<bool> &busy, double floor) {
    std::vector<double> excess;
    for (std::size_t round = 0; round < values.size(); ++round)
        if (busy[round] && floor > 0) excess.push_back(100 * (values[round] / floor - 1));
    return excess.empty() ? 0 : median_of(excess);
}

// The rounds that count: the quiet ones when there are enough, else all.
std::vector<bool> counted_rounds(std::size_t rounds, const std::vector<bool> &busy) {
    // Marks of another length cannot be matched to the rounds, so every round counts then; passing
    // no marks at all has the same effect.
    std::vector<bool> counted(rounds, true);
    if (busy.size() != rounds) return counted;
    const std::size_t quiet = static_cast<std::size_t>(std::count(busy.begin(), busy.end(), false));
    // The fallback brings the busy rounds back in as well. cell_costs recognises it by busy rounds
    // of which none was left out.
    if (quiet < least_quiet_rounds) return counted;
    for (std::size_t round = 0; round < rounds; ++round)
        counted[round] = !busy[round];
    return counted;
}

// The values whose mark is set, in their order and as doubles. The walk ends with the shorter
// vector, so surplus entries in either are ignored.
template <typename T>
std::vector<double> selected(const std::vector<T> &values, const std::vector<bool> &which) {
    std::vector<double> out;
    for (std::size_t i = 0; i < values.size() && i < which.size(); ++i)
        if (which[i]) out.push_back(static_cast<double>(values[i]));
    return out;
}

// The null routine's ticks for `calls` calls on one text: its median, or
// the line through its medians at two counts.
struct NullModel {
    double long_median = 0, short_median = 0;
    std::uint32_t long_calls = 0, short_calls = 0;
    // The line separates the fixed cost of a run from the cost per call. With 1000 ticks for 100
    // calls and 8200 for 1000, the slope is 7200 / 900 = 8, and 400 calls come to 1000 + 8 * 300 =
    // 3400. The counts become doubles before they are subtracted, because an unsigned difference
    // would wrap for fewer calls than short_calls.
    double ticks(std::uint32_t calls) const {
        // Equal counts mean that there is only one point: no slope can be drawn, and the division
        // below would be by zero.
        if (short_calls == long_calls) return long_median;
        const double slope = (long_median - short_median) / (double(long_calls) - double(short_calls));
        return short_median + slope * (double(calls) - double(short_calls));
    }
};

// Per round, the median over the timed cells of its sample over the cell's
// median sample.
std::vector<double> field_index(const Measurement &measurement, std::size_t rounds) {
    std::vector<std::vector<double>> ratios(rounds);
    for (const auto &row : measurement.cells)
        for (const Cell &cell : row) {
            // The sample's index is used as its round number, which holds only for a cell with
            // exactly one sample per round.
            if (cell.wrong() || cell.ticks.size() != rounds) continue;
            const double median = median_of(std::vector<double>(cell.ticks.begin(), cell.ticks.end()));
            // Dividing by the cell's own median makes cheap and dear cells comparable, but needs a
            // positive median.
            if (median <= 0) continue;
            for (std::size_t round = 0; round < rounds; ++round)
                ratios[round].push_back(static_cast<double>(cell.ticks[round]) / median);
        }
    std::vector<double> index;
    for (auto &round : ratios) {
        // A cell adds a ratio to every round or to none, so an empty round means that no cell
        // qualified. The empty index then marks no round.
        if (round.empty()) return {};
        index.push_back(median_of(std::move(round)));
    }
    return index;
}

} // namespace

// The difference between a long and a short run cancels the cost both have in common: 1300 ticks
// for 1200 units and 300 for 200 give 1000 / 1000 = 1 tick per unit. The unit counts must differ.
// The ticks are converted before they are subtracted, so a short run that took longer gives a
// negative value and does not wrap.
std::vector<double> per_unit_ticks(const std::vector<ProbeSample> &samples, std::uint32_t short_units,
                                   std::uint32_t long_units) {
    const double units = static_cast<double>(long_units) - short_units;
    std::vector<double> values;
    for (const ProbeSample &sample : samples)
        values.push_back((static_cast<double>(sample.long_ticks) - static_cast<double>(sample.short_ticks)) /
                         units);
    return values;
}

// The limit comes from the signal itself, so the marks are relative to its own quiet level. A
// value equal to the limit is still quiet.
std::vector<bool> busy_marks(const std::vector<double> &signal) {
    const Floor floor = quiet_floor(signal);
    std::vector<bool> marks;
    for (double value : signal)
        marks.push_back(value > floor.limit);
    return marks;
}

// The length of chain_ticks_per_cycle sets the number of rounds. Each signal gets its own floor
// and its own marks, and the marks are joined round by round into busy.
Busyness find_busy_rounds(const Measurement &measurement, const std::vector<double> &chain_ticks_per_cycle,
                          double quickest_reference) {
    Busyness busyness;
    busyness.wide_ticks_per_add =
        per_unit_ticks(measurement.wide_adds, measurement.short_wide_adds, measurement.long_wide_adds);
    const std::size_t rounds = chain_ticks_per_cycle.size();
    busyness.field_index = field_index(measurement, rounds);
    const Floor chain = quiet_floor(chain_ticks_per_cycle);
    const Floor wide = quiet_floor(busyness.wide_ticks_per_add);
    const Floor field = quiet_floor(busyness.field_index);
    busyness.chain_floor = chain.value;
    busyness.wide_floor = wide.value;
    // Ticks per cycle over ticks per add leaves adds per cycle: 1 / 0.25 = 4.
    if (wide.value > 0 && chain.value > 0) busyness.wide_adds_per_cycle = chain.value / wide.value;
    busyness.busy.assign(rounds, false);
    std::vector<bool> by_chain(rounds, false), by_wide(rounds, false), by_field(rounds, false),
        by_watch(rounds, false);
    const std::vector<double> references = watch_cycles(measurement, chain_ticks_per_cycle);
    // A positive value from the caller replaces this measurement's own quickest round, so its
    // rounds can be held against a level that none of them reached.
    const double quickest = quickest_reference > 0 ? quickest_reference
                                                   : quickest_watch_round(measurement, chain_ticks_per_cycle);
    busyness.too_few_quiet = measurement.too_few_quiet;
    for (std::size_t round = 0; round < rounds; ++round) {
        by_chain[round] = chain_ticks_per_cycle[round] > chain.limit;
        // A signal may be shorter than the rounds, or empty; the length checks here and below
        // leave the rounds it does not cover unmarked.
        by_wide[round] =
            round < busyness.wide_ticks_per_add.size() && busyness.wide_ticks_per_add[round] > wide.limit;
        by_field[round] = round < busyness.field_index.size() && busyness.field_index[round] > field.limit;
        by_watch[round] = round < references.size() && references[round] > slow_round_factor * quickest;
        // by_wide is absent on purpose of this rule: the wide adds are counted and reported below,
        // but make no round busy.
        busyness.busy[round] = by_chain[round] || by_field[round] || by_watch[round];
    }
    busyness.busy_rounds =
        static_cast<std::size_t>(std::count(busyness.busy.begin(), busyness.busy.end(), true));
    // Several signals can mark the same round, so these counts may add up to more than
    // busy_rounds.
    busyness.busy_by_chain = static_cast<std::size_t>(std::count(by_chain.begin(), by_chain.end(), true));
    busyness.busy_by_wide = static_cast<std::size_t>(std::count(by_wide.begin(), by_wide.end(), true));
    busyness.busy_by_field = static_cast<std::size_t>(std::count(by_field.begin(), by_field.end(), true));
    busyness.busy_by_watch = static_cast<std::size_t>(std::count(by_watch.begin(), by_watch.end(), true));
    // Each excess is taken over all busy rounds, whichever signal marked them.
    busyness.chain_excess_percent = median_excess_percent(chain_ticks_per_cycle, busyness.busy, chain.value);
    if (!busyness.wide_ticks_per_add.empty())
        busyness.wide_excess_percent =
            median_excess_percent(busyness.wide_ticks_per_add, busyness.busy, wide.value);
    if (!busyness.field_index.empty())
        busyness.field_excess_percent =
            median_excess_percent(busyness.field_index, busyness.busy, field.value);
    return busyness;
}

// All rounds are converted with one median of ticks per cycle. With each round's own value, a
// slowdown that hits chain and watch alike would cancel out and go unseen. Without a positive
// median the raw ticks are returned, which still compare with each other.
std::vector<double> watch_cycles(const Measurement &measurement,
                                 const std::vector<double> &chain_ticks_per_cycle) {
    const double ticks_per_cycle = chain_ticks_per_cycle.empty() ? 0 : median_of(chain_ticks_per_cycle);
    std::vector<double> cycles;
    for (double ticks : measurement.round_reference_ticks)
        cycles.push_back(ticks_per_cycle > 0 ? ticks / ticks_per_cycle : ticks);
    return cycles;
}

// The result is 0 when there are no reference ticks; find_busy_rounds then has no watch signal to
// compare either.
double quickest_watch_round(const Measurement &measurement,
                            const std::vector<double> &chain_ticks_per_cycle) {
    const std::vector<double> cycles = watch_cycles(measurement, chain_ticks_per_cycle);
    return cycles.empty() ? 0 : *std::min_element(cycles.begin(), cycles.end());
}

// Narrows the rounds in two steps, first to those that count, then to the quiet mode among them.
// ticks_per_cycle keeps all rounds, while the summary describes only what is left at the end.
Calibration calibrate(const Measurement &measurement, const std::vector<bool> &busy) {
    Calibration calibration;
    calibration.ticks_per_cycle =
        per_unit_ticks(measurement.chain, measurement.short_chain_adds, measurement.long_chain_adds);
    std::vector<double> counted =
        selected(calibration.ticks_per_cycle, counted_rounds(calibration.ticks_per_cycle.size(), busy));
    calibration.modes = find_modes(counted);
    // These marks are indexed by place among the counted values, not by round, so they fit only
    // the vector they were made from.
    const std::vector<bool> in_mode = quiet_mode_marks(counted, calibration.modes);
    counted = selected(counted, in_mode);
    if (!counted.empty())
        calibration.summary = summarise(counted);
    else
        calibration.summary.unstable = true;
    return calibration;
}

namespace {

// The null routine's cost model of one text, from its counted rounds.
// The median of the counted samples, of their quiet mode where they are
// bimodal: the null routine under the cells' rule.
double quiet_median(const std::vector<double> &counted) {
    return median_of(selected(counted, quiet_mode_marks(counted, find_modes(counted))));
}

// Long and short samples pass through the same round marks before each set is reduced to its quiet
// mode, so a busy round weighs on neither end of the line.
NullModel null_model(const Measurement &measurement, std::size_t text, const std::vector<bool> &busy) {
    const std::vector<bool> counted = counted_rounds(measurement.null_ticks[text].size(), busy);
    NullModel null;
    null.long_median = quiet_median(selected(measurement.null_ticks[text], counted));
    // The counts start out equal, which makes NullModel::ticks return long_median; they part only
    // if short samples exist.
    null.long_calls = null.short_calls = measurement.null_calls[text];
    if (text < measurement.null_short_ticks.size() && !measurement.null_short_ticks[text].empty()) {
        null.short_median = quiet_median(selected(measurement.null_short_ticks[text], counted));
        null.short_calls = measurement.null_short_calls[text];
    }
    return null;
}

// A slow mode the host's state does not explain is the routine's own state:
// both modes count, so the figure is the mixture's.
void keep_the_routines_own_states(CellFigure &cell, const std::vector<double> &gross,
                                  const std::vector<double> &host, Estimator estimator) {
    Modes &modes = cell.modes[0];
    // Nothing changes for a single mode, or for a slow mode that the host's signal explains: that
    // one stays left out.
    if (!modes.quiet_found || host_explains(gross, modes, host)) return;
    modes.host_explained = false;
    // All samples are back in, so the figure has to be computed again; the one from before speaks
    // for the quiet mode alone.
    cell.in_mode[0].assign(gross.size(), true);
    cell.figure = figure_over_launches({{gross}}, estimator_quantile(estimator));
}

// Samples of `calls` calls as costs per call, less the null routine's cost.
// The figure comes from the counted samples, from their quiet mode where
// they are bimodal; the modes are found on the gross cost, which the null
// routine's cost cannot bring near zero, and the figure moved by the null
// cost after. Outliers are counted, not left out: the quantiles need no
// trimming, and trimming biased them.
CellCost cost_of(const std::vector<std::uint64_t> &ticks, std::uint32_t calls, const NullModel &null,
                 const std::vector<bool> &counted, Estimator estimator, const std::vector<double> &host) {
    CellCost cost;
    cost.timed = !ticks.empty();
    // Taken at this cell's own call count, which need not be one the null routine was timed at.
    // calls must not be 0.
    const double null_per_call = null.ticks(calls) / calls;
    std::vector<double> gross;
    for (std::uint64_t sample : ticks) {
        gross.push_back(static_cast<double>(sample) / calls);
        // Every sample gets an entry, counted or not, so that an index here means the same sample
        // as in ticks and kept.
        cost.ticks_per_call.push_back(gross.back() - null_per_call);
    }
    if (!cost.timed) return cost;
    const std::size_t rounds = ticks.size();
    cost.busy_left_out = rounds - static_cast<std::size_t>(std::count(counted.begin(), counted.end(), true));
    CellFigure cell = cell_figure({{selected(gross, counted)}}, estimator_quantile(estimator));
    cost.modes = cell.modes[0];
    keep_the_routines_own_states(cell, selected(gross, counted), selected(host, counted), estimator);
    // Read after the step above, which may have changed host_explained.
    cost.modes = cell.modes[0];
    cost.kept = counted;
    // index: the place of a counted round among the counted ones.
    for (std::size_t round = 0, index = 0; round < rounds; ++round) {
        // in_mode has one entry per counted round: with counted 1, 0, 1, 1 the rounds 0, 2 and 3
        // look up entries 0, 1 and 2. So index stands still for a round that is not counted, but
        // moves on for one that is dropped here.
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
    // A net cost can come close to 0, where percentages explode: an error of 0.1 is 1 percent of a
    // gross 10 but 10 percent of a net 1. The error and the stability verdict are therefore those
    // of the gross costs.
    const Summary gross_summary = summarise(selected(gross, cost.kept));
    cost.ticks.err_percent = gross_summary.err_percent;
    cost.ticks.unstable = gross_summary.unstable;
    cost.figure = cell.figure;
    // Value and bounds move by the same amount, so the interval keeps its width.
    cost.figure.value -= null_per_call;
    cost.figure.low -= null_per_call;
    cost.figure.high -= null_per_call;
    // Taken after the shift, so that the estimate is net as well.
    cost.estimate = cost.figure.interval();
    return cost;
}

// A placed copy's rounds that count: those of the quiet rounds it was
// sampled in, by the same rule as the cells'.
std::vector<bool> counted_samples(const PlacedCell &cell, std::size_t rounds, const std::vector<bool> &busy) {
    // The rule is applied to all rounds of the run, and each sample then looks up its own round.
    // For a copy sampled in rounds 1 and 4, with only round 4 left out, the marks are true and
    // false. A sample whose round lies past the end counts.
    const std::vector<bool> counted = counted_rounds(rounds, busy);
    std::vector<bool> samples;
    for (std::size_t round : cell.rounds)
        samples.push_back(round < counted.size() ? bool(counted[round]) : true);
    return samples;
}

} // namespace

// Gives a row per routine and an entry per text, placed as in measurement.cells. The null models
// depend on the text alone, so they are built once and shared by all routines.
std::vector<std::vector<CellCost>> cell_costs(const Measurement &measurement, const std::vector<bool> &busy,
                                              Estimator estimator) {
    std::vector<NullModel> nulls;
    for (std::size_t text = 0; text < measurement.null_ticks.size(); ++text)
        nulls.push_back(null_model(measurement, text, busy));
    std::vector<std::vector<CellCost>> costs(measurement.cells.size());
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine) {
        for (std::size_t text = 0; text < measurement.cells[routine].size(); ++text) {
            const Cell &cell = measurement.cells[routine][text];
            if (cell.wrong()) {
                // The empty cost holds the wrong cell's place; without it the later texts of this
                // routine would move up by one.
                costs[routine].emplace_back();
                continue;
            }
            const std::size_t rounds = cell.ticks.size();
            const std::vector<bool> counted = counted_rounds(rounds, busy);
            CellCost cost = cost_of(cell.ticks, cell.calls, nulls[text], counted, estimator,
                                    measurement.round_reference_ticks);
            // Busy rounds exist but none was left out, so counted_rounds fell back to all of them
            // for want of quiet ones. The length check excludes its other fallback, marks that do
            // not fit the samples.
            cost.few_quiet = cost.timed && busy.size() == rounds && cost.busy_left_out == 0 &&
                             std::count(busy.begin(), busy.end(), true) > 0;
            costs[routine].push_back(std::move(cost));
        }
    }
    return costs;
}

// Costs one placed copy like a cell. The copy has samples only for the rounds listed in
// cell.rounds, while cost_of goes by place in the sample list, so the marks and the host signal
// are first picked out by round number.
CellCost placed_cost(const Measurement &measurement, std::size_t copy, std::size_t text, Estimator estimator,
                     const std::vector<bool> &busy) {
    const PlacedCell &cell = measurement.placed_cells[copy][text];
    if (cell.wrong()) return {};
    // The null routine's samples for this text stand for the number of rounds in the run.
    const std::size_t rounds = measurement.null_ticks[text].size();
    // The watch's signal in the rounds the copy was sampled in.
    std::vector<double> host;
    for (std::size_t round : cell.rounds)
        if (round < measurement.round_reference_ticks.size())
            host.push_back(measurement.round_reference_ticks[round]);
    CellCost cost = cost_of(cell.ticks, cell.calls, null_model(measurement, text, busy),
                            counted_samples(cell, rounds, busy), estimator, host);
    cost.few_quiet = cost.timed && cost.busy_left_out == 0 && std::count(busy.begin(), busy.end(), true) > 0;
    return cost;
}

// Ranks the routines on each text by their net costs. The first routine's row sets the number of
// texts, so the other rows must be at least as long.
std::vector<std::vector<Ranked>> rank_texts(const std::vector<std::vector<CellCost>> &costs,
                                            Estimator estimator) {
    const std::size_t texts = costs.empty() ? 0 : costs[0].size();
    std::vector<std::vector<Ranked>> rankings(texts);
    for (std::size_t text = 0; text < texts; ++text) {
        std::vector<std::size_t> routines;
        std::vector<std::vector<double>> per_round;
        for (std::size_t routine = 0; routine < costs.size(); ++routine) {
            const CellCost &cost = costs[routine][text];
            if (!cost.timed) continue;
            routines.push_back(routine);
            std::vector<double> rounds;
            // A dropped round becomes NaN instead of vanishing, so that one position means the
            // same round for every routine: 5, 9, 5 with the second dropped goes in as 5, NaN, 5.
            for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round)
                rounds.push_back(cost.kept[round] ? cost.ticks_per_call[round]
                                                  : std::numeric_limits<double>::quiet_NaN());
            per_round.push_back(std::move(rounds));
        }
        for (Ranked ranked : rank_contestants(per_round, estimator_quantile(estimator))) {
            // The ranking numbers the rows it was given. If routine 1 was not timed, rows 0 and 1
            // are routines 0 and 2, and this turns the row back into the routine.
            ranked.contestant = routines[ranked.contestant];
            rankings[text].push_back(ranked);
        }
    }
    return rankings;
}

// One cost per round for a routine, averaged over the kept samples of its copies. If two copies
// cost 6 and 8 in a round, it gets 7; if only the first was kept, 6; if neither, NaN.
std::vector<double> placed_rounds(const Measurement &measurement,
                                  const std::vector<std::vector<CellCost>> &placed_costs, std::size_t routine,
                                  std::size_t text) {
    const std::size_t rounds = measurement.null_ticks[text].size();
    std::vector<double> sums(rounds, 0), counts(rounds, 0);
    bool any_timed = false;
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        if (measurement.copies[copy].routine != routine) continue;
        const PlacedCell &cell = measurement.placed_cells[copy][text];
        const CellCost &cost = placed_costs[copy][text];
        // One untimed copy voids the routine on this text, since a mean over the remaining
        // placements would not compare with the others.
        if (!cost.timed) return {};
        any_timed = true;
        for (std::size_t sample = 0; sample < cell.rounds.size(); ++sample)
            if (cost.kept[sample] && cell.rounds[sample] < rounds) {
                sums[cell.rounds[sample]] += cost.ticks_per_call[sample];
                ++counts[cell.rounds[sample]];
            }
    }
    // A routine without copies also gives an empty result, which the caller takes as a sign not to
    // rank it.
    if (!any_timed) return {};
    std::vector<double> figure(rounds, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t round = 0; round < rounds; ++round)
        if (counts[round] > 0) figure[round] = sums[round] / counts[round];
    return figure;
}

// Works like rank_texts, except that a routine enters with its mean over placements, and the
// number of texts comes from the null routine's samples.
std::vector<std::vector<Ranked>>
rank_texts_over_placements(const Measurement &measurement,
                           const std::vector<std::vector<CellCost>> &placed_costs, Estimator estimator) {
    const std::size_t texts = measurement.null_ticks.size();
    std::vector<std::vector<Ranked>> rankings(texts);
    for (std::size_t text = 0; text < texts; ++text) {
        std::vector<std::size_t> routines;
        std::vector<std::vector<double>> per_round;
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            std::vector<double> figure = placed_rounds(measurement, placed_costs, routine, text);
            if (figure.empty()) continue;
            routines.push_back(routine);
            per_round.push_back(std::move(figure));
        }
        for (Ranked ranked : rank_contestants(per_round, estimator_quantile(estimator))) {
            // Skipped routines leave gaps here too, so the row is turned back into the routine's
            // index.
            ranked.contestant = routines[ranked.contestant];
            rankings[text].push_back(ranked);
        }
    }
    return rankings;
}

// Divides the costs round by round, so a disturbance that slows both routines in the same round
// largely cancels. first_round holds the round each launch begins with, in ascending order: with
// 0, 10 and 20, round 12 belongs to launch 1.
Figure relative_figure(const CellCost &cost, const CellCost &base,
                       const std::vector<std::size_t> &first_round) {
    LaunchSamples ratios;
    // Without launch boundaries all rounds go into a single launch.
    ratios.launches.resize(std::max<std::size_t>(first_round.size(), 1));
    std::size_t launch = 0;
    if (cost.timed && base.timed)
        for (std::size_t round = 0; round < cost.ticks_per_call.size(); ++round) {
            // The rounds only go up, so launch never has to move back. The loop can step over
            // several boundaries at once, as for a launch without rounds.
            while (launch + 1 < first_round.size() && round >= first_round[launch + 1])
                ++launch;
            // Both samples must have been kept, and the base must be positive: with the null cost
            // taken off, it can be 0 or less.
            if (round < base.ticks_per_call.size() && cost.kept[round] && base.kept[round] &&
                base.ticks_per_call[round] > 0)
                ratios.launches[launch].push_back(cost.ticks_per_call[round] / base.ticks_per_call[round]);
        }
    return figure_over_launches(ratios);
}

// reference must be a valid row with an entry for every text of the other rows. Its own row is
// computed too and holds ratios of 1.
std::vector<std::vector<Figure>> relative_figures(const std::vector<std::vector<CellCost>> &costs,
                                                  std::size_t reference,
                                                  const std::vector<std::size_t> &first_round) {
    std::vector<std::vector<Figure>> figures(costs.size());
    for (std::size_t routine = 0; routine < costs.size(); ++routine)
        for (std::size_t text = 0; text < costs[routine].size(); ++text)
            figures[routine].push_back(
                relative_figure(costs[routine][text], costs[reference][text], first_round));
    return figures;
}

// Marks the texts on which the reference costs less than unit, given in ticks per call. A text on
// which it was not timed stays unmarked.
std::vector<bool> texts_under_unit(const std::vector<std::vector<CellCost>> &costs, std::size_t reference,
                                   double unit) {
    std::vector<bool> under;
    for (const CellCost &cost : costs[reference])
        under.push_back(cost.timed && cost.estimate.estimate < unit);
    return under;
}

// Blanks the marked figures instead of erasing them, so that columns still match the texts. Rows
// and marks may differ in length.
void drop_ratios_on(std::vector<std::vector<Figure>> &relative, const std::vector<bool> &texts) {
    for (std::vector<Figure> &row : relative)
        for (std::size_t text = 0; text < row.size() && text < texts.size(); ++text)
            if (texts[text]) row[text] = Figure{};
}

// Takes the first routine of that name as the reference. An empty or unknown name gives an empty
// result, not a table of blank figures.
std::vector<std::vector<Figure>> relative_to_named(const Measurement &measurement,
                                                   const std::vector<std::vector<CellCost>> &costs,
                                                   const std::string &name,
                                                   const std::vector<std::size_t> &first_round) {
    for (std::size_t routine = 0; routine < measurement.routines.size() && !name.empty(); ++routine)
        if (measurement.routines[routine]->name == name) return relative_figures(costs, routine, first_round);
    return {};
}
