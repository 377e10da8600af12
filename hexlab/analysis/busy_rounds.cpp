/*
 * Decides which rounds of a measurement the host slowed, by holding signals with one value a round
 * against a quiet level taken from the same values. find_busy_rounds gets such a level from
 * quiet_floor for the chain, the wide adds and the field, compares the watch with its quickest
 * round instead, and counts the rounds each of the four marks. The field's marks alone become
 * Busyness::busy, and the excesses and the figure shift are computed from them, so they must be
 * settled first. The field in turn needs the launch's clock, which is why busy_rounds_of
 * calibrates before it looks for busy rounds.
 */
#include "hexlab/analysis/busy_rounds.h"

#include "hexlab/analysis/calibration.h"
#include "hexlab/analysis/intervals.h"
#include "hexlab/analysis/modes.h"
#include "hexlab/analysis/statistics.h"

#include <algorithm>
#include <cmath>

namespace {

// What quiet_floor settles on for one signal: value is the level the excesses are measured from,
// limit the threshold for a mark. A default Floor, both 0, stands for a signal without values.
struct Floor {
    double value = 0;
    double limit = 0; // above it a round is busy
};

// A level and the limit busy_spreads spreads above it, or busy_least_margin.
Floor floor_at(double level, double spread) {
    // At level 1.00 the least margin is 0.015: a spread of 0.002 asks for only 0.008, so the limit
    // is 1.015, while a spread of 0.01 asks for 0.04 and gives 1.04.
    return Floor{level, level + std::max(busy_least_margin * std::fabs(level), busy_spreads * spread)};
}

// The median and the scaled MAD of all rounds.
Floor all_rounds_floor(const std::vector<double> &values) {
    const double median = median_of(values);
    return floor_at(median, mad_to_sigma * median_absolute_deviation(values, median));
}

// From the 10th and 30th percentiles, as a normal distribution's.
Floor lower_part_floor(const std::vector<double> &values) {
    const double upper = sample_quantile(values, quiet_upper_quantile);
    // For normal values with centre 1.00 and sigma 0.01 the two quantiles are about 0.99476 and
    // 0.98718. Their distance, 0.00757, over 0.7572 gives back 0.01, and 0.5244 of that above the
    // upper quantile gives back 1.00.
    const double spread = (upper - sample_quantile(values, quiet_lower_quantile)) / quiet_quantiles_apart;
    return floor_at(upper + quiet_upper_below_centre * spread, spread);
}

// See busy_marks in busy_rounds.h.
Floor quiet_floor(const std::vector<double> &values) {
    if (values.empty()) return Floor{};
    const Floor lower = lower_part_floor(values);
    const Modes modes = find_modes(values);
    // slow_percent is in percent and busy_least_mode_rise a share, hence the factor 100: the slow
    // mode must stand at least 3 % up.
    if (modes.quiet_found && modes.split <= lower.limit && modes.slow_percent >= 100 * busy_least_mode_rise) {
        std::vector<double> quiet;
        for (double value : values)
            if (value <= modes.split) quiet.push_back(value);
        // Here the split itself is the limit, with no margin added, so every round above the quiet
        // mode is marked however tight that mode is.
        return Floor{median_of(quiet), modes.split};
    }
    const Floor all = all_rounds_floor(values);
    // Being above either limit is the same as being above the lower one. The whole Floor is
    // returned, so the level stays the one its limit was built from.
    return all.limit < lower.limit ? all : lower;
}

double median_excess_percent(const std::vector<double> &values, const std::vector<bool> &busy, double floor) {
    std::vector<double> excess;
    // busy needs an entry for each value. A floor of 0 or less collects nothing and the result is
    // 0; over a floor of 0.70, a busy round at 0.714 counts as 2 %.
    for (std::size_t round = 0; round < values.size(); ++round)
        if (busy[round] && floor > 0) excess.push_back(100 * (values[round] / floor - 1));
    return excess.empty() ? 0 : median_of(excess);
}

// Each sample of a cell over the median of its cell's samples; in a drawn
// run, of those at the same placement, so that an offset slower for many
// routines at once does not read as a slow host.
std::vector<double> ratios_to_median(const std::vector<double> &ticks,
                                     const std::vector<std::uint32_t> &placements) {
    std::vector<double> medians(drawn_placements + 1, 0);
    // Group 0 holds every round when there are no placements, and placement p goes to group p + 1.
    // Placements must therefore lie below drawn_placements to stay inside medians.
    const auto group = [&](std::size_t round) { return placements.empty() ? 0 : placements[round] + 1; };
    for (std::size_t which = 0; which < medians.size(); ++which) {
        std::vector<double> values;
        for (std::size_t round = 0; round < ticks.size(); ++round)
            if (group(round) == which) values.push_back(ticks[round]);
        if (!values.empty()) medians[which] = median_of(std::move(values));
    }
    std::vector<double> ratios;
    for (std::size_t round = 0; round < ticks.size(); ++round) {
        const double median = medians[group(round)];
        // 0 means that there is no ratio, and field_index drops it, so a median of 0 never reaches
        // the division.
        ratios.push_back(median > 0 ? ticks[round] / median : 0);
    }
    return ratios;
}

// Per round, the median over the timed cells of its sample over the cell's
// median sample, each at the launch's clock: a round the core ran slower in
// is no busier.
std::vector<double> field_index(const Measurement &measurement, std::size_t rounds,
                                const std::vector<double> &steady) {
    std::vector<std::vector<double>> ratios(rounds);
    const bool placed = measurement.code_placements.size() == rounds;
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine) {
        const bool drawn = placed && routine < measurement.drawn.size() && measurement.drawn[routine];
        for (const Cell &cell : measurement.cells[routine]) {
            // Samples are matched to rounds by position, so a cell with any other number of
            // samples cannot be lined up and stays out of the field.
            if (cell.wrong() || cell.ticks.size() != rounds) continue;
            const std::vector<double> own =
                ratios_to_median(at_steady_clock(cell.ticks, steady),
                                 drawn ? measurement.code_placements : std::vector<std::uint32_t>{});
            for (std::size_t round = 0; round < rounds; ++round)
                if (own[round] > 0) ratios[round].push_back(own[round]);
        }
    }
    std::vector<double> index;
    for (auto &round : ratios) {
        // A single round with too few ratios empties the whole index, since later code pairs index
        // and round by position. find_busy_rounds then marks no round busy.
        if (round.size() < least_field_cells) return {};
        index.push_back(median_of(std::move(round)));
    }
    return index;
}

// How far a typical cell's median would move if the busy rounds counted:
// the median over the timed cells of their median over all rounds against
// that over the quiet ones, in percent.
double figure_shift_percent(const Measurement &measurement, const std::vector<bool> &busy,
                            const std::vector<double> &steady) {
    std::vector<double> shifts;
    for (const auto &row : measurement.cells)
        for (const Cell &cell : row) {
            // The marks are matched to the samples by position, as in the field. A cell with a
            // quiet median of 10.00 and an overall one of 10.02 adds a shift of 0.2 %; without
            // busy rounds both medians agree and the shift is 0.
            if (cell.wrong() || cell.ticks.size() != busy.size()) continue;
            const std::vector<double> ticks = at_steady_clock(cell.ticks, steady);
            std::vector<double> all, quiet;
            for (std::size_t round = 0; round < busy.size(); ++round) {
                all.push_back(ticks[round]);
                if (!busy[round]) quiet.push_back(all.back());
            }
            if (quiet.empty()) continue;
            const double quiet_median = median_of(quiet);
            if (quiet_median > 0) shifts.push_back(100 * (median_of(all) / quiet_median - 1));
        }
    return shifts.empty() ? 0 : median_of(shifts);
}

} // namespace

std::vector<double> per_unit_ticks(const std::vector<ProbeSample> &samples, std::uint32_t short_units,
                                   std::uint32_t long_units) {
    // What both runs cost alike cancels in the difference. 700 ticks for 1000 units and 2100 for
    // 3000 give 1400 / 2000 = 0.70 a unit. The two unit counts must differ.
    const double units = static_cast<double>(long_units) - short_units;
    std::vector<double> values;
    for (const ProbeSample &sample : samples)
        values.push_back((static_cast<double>(sample.long_ticks) - static_cast<double>(sample.short_ticks)) /
                         units);
    return values;
}

std::vector<bool> busy_marks(const std::vector<double> &signal) {
    // The limit comes from the signal being judged, and a value equal to it is not marked.
    const Floor floor = quiet_floor(signal);
    std::vector<bool> marks;
    for (double value : signal)
        marks.push_back(value > floor.limit);
    return marks;
}

Busyness find_busy_rounds(const Measurement &measurement, const std::vector<double> &chain_ticks_per_cycle,
                          double quickest_reference, const std::vector<double> &steady) {
    Busyness busyness;
    busyness.wide_ticks_per_add =
        per_unit_ticks(measurement.wide_adds, measurement.short_wide_adds, measurement.long_wide_adds);
    // The chain sets the number of rounds. The other signals may be shorter or empty, so each is
    // checked against its own size below, and a round without a value is not marked by that
    // signal.
    const std::size_t rounds = chain_ticks_per_cycle.size();
    busyness.field_index = field_index(measurement, rounds, steady);
    const Floor chain = quiet_floor(chain_ticks_per_cycle);
    const Floor wide = quiet_floor(busyness.wide_ticks_per_add);
    const Floor field = quiet_floor(busyness.field_index);
    busyness.chain_floor = chain.value;
    busyness.wide_floor = wide.value;
    // Ticks per cycle over ticks per addition leaves additions per cycle: 0.72 over 0.15 is 4.8.
    // If either level is missing, the 0 stays and core_shared() reports nothing.
    if (wide.value > 0 && chain.value > 0) busyness.wide_adds_per_cycle = chain.value / wide.value;
    busyness.busy.assign(rounds, false);
    std::vector<bool> by_chain(rounds, false), by_wide(rounds, false), by_field(rounds, false),
        by_watch(rounds, false);
    const std::vector<double> references = watch_cycles(measurement, chain_ticks_per_cycle);
    // A caller's reference lets a launch that was slow throughout stand out; against its own
    // quickest round it would look normal.
    const double quickest = quickest_reference > 0 ? quickest_reference
                                                   : quickest_watch_round(measurement, chain_ticks_per_cycle);
    busyness.too_few_quiet = measurement.too_few_quiet;
    busyness.machine_work = measurement.machine_work;
    for (std::size_t round = 0; round < rounds; ++round) {
        by_chain[round] = chain_ticks_per_cycle[round] > chain.limit;
        by_wide[round] =
            round < busyness.wide_ticks_per_add.size() && busyness.wide_ticks_per_add[round] > wide.limit;
        by_field[round] = round < busyness.field_index.size() && busyness.field_index[round] > field.limit;
        by_watch[round] = round < references.size() && references[round] > slow_round_factor * quickest;
        // The other three marks are only counted. Adding one here would change which rounds the
        // figures leave out.
        busyness.busy[round] = by_field[round];
    }
    busyness.busy_rounds =
        static_cast<std::size_t>(std::count(busyness.busy.begin(), busyness.busy.end(), true));
    busyness.busy_by_chain = static_cast<std::size_t>(std::count(by_chain.begin(), by_chain.end(), true));
    busyness.busy_by_wide = static_cast<std::size_t>(std::count(by_wide.begin(), by_wide.end(), true));
    busyness.busy_by_field = static_cast<std::size_t>(std::count(by_field.begin(), by_field.end(), true));
    busyness.busy_by_watch = static_cast<std::size_t>(std::count(by_watch.begin(), by_watch.end(), true));
    // All three excesses are taken over the field's busy rounds, not over the rounds each probe
    // marks itself, so a probe that did not rise with the field can show 0 or less.
    busyness.chain_excess_percent = median_excess_percent(chain_ticks_per_cycle, busyness.busy, chain.value);
    if (!busyness.wide_ticks_per_add.empty())
        busyness.wide_excess_percent =
            median_excess_percent(busyness.wide_ticks_per_add, busyness.busy, wide.value);
    if (!busyness.field_index.empty())
        busyness.field_excess_percent =
            median_excess_percent(busyness.field_index, busyness.busy, field.value);
    busyness.figure_shift_percent = figure_shift_percent(measurement, busyness.busy, steady);
    return busyness;
}

Busyness busy_rounds_of(const Measurement &measurement, double quickest_reference) {
    // No busy marks exist yet, so this calibration takes all rounds. Its factors are what the
    // field needs to find the marks.
    const Calibration all = calibrate(measurement);
    return find_busy_rounds(measurement, all.ticks_per_cycle, quickest_reference, steady_clock(all));
}

std::vector<double> watch_cycles(const Measurement &measurement,
                                 const std::vector<double> &chain_ticks_per_cycle) {
    const double ticks_per_cycle = chain_ticks_per_cycle.empty() ? 0 : median_of(chain_ticks_per_cycle);
    std::vector<double> cycles;
    // Without a usable chain median the values stay in ticks. The test against the quickest of the
    // same rounds is a ratio and holds in either unit.
    for (double ticks : measurement.round_reference_ticks)
        cycles.push_back(ticks_per_cycle > 0 ? ticks / ticks_per_cycle : ticks);
    return cycles;
}

double quickest_watch_round(const Measurement &measurement,
                            const std::vector<double> &chain_ticks_per_cycle) {
    const std::vector<double> cycles = watch_cycles(measurement, chain_ticks_per_cycle);
    return cycles.empty() ? 0 : *std::min_element(cycles.begin(), cycles.end());
}
