#include "hexlab/measure/measure.h"
#include "hexlab/measure/plan.h"
#include "hexlab/measure/probes.h"
#include "verification/checked_call.h"
#include "verification/routine_check.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace {

// About 13000 and 130000 core cycles: the difference cancels the barriers.
constexpr std::uint32_t short_chain_passes = 200;
constexpr std::uint32_t long_chain_passes = 2000;
// The wide-add probe's passes: a few thousand and ten times that many cycles.
constexpr std::uint32_t short_wide_passes = 200;
constexpr std::uint32_t long_wide_passes = 2000;
// Rounds a time budget can take at most (some minutes of a default run);
// fewer where the samples of a round would pass most_samples.
constexpr std::uint32_t most_timed_rounds = 50000;

// One sample to take in a round: routine (or the null routine, when none) or
// placed copy on a text, the calibration chain or the wide-add probe.
struct Job {
    enum Kind { routine, null, null_short, chain, wide_adds, placed } kind;
    std::size_t row = 0; // in measurement.routines, or for a placed copy in measurement.copies
    std::size_t text_index = 0;
};

Sampler sampler_of(const LabRoutine &routine, bool use_rdtscp) {
    return use_rdtscp ? routine.with_rdtscp : routine.with_cpuid;
}

bool chosen(const MeasurementPlan &plan, const LabRoutine &routine) {
    return plan.only.empty() ||
           std::find(plan.only.begin(), plan.only.end(), routine.name) != plan.only.end();
}

// The run's verdict on a limit baseline; nullptr for any other routine.
const LimitVerdict *limit_verdict(const MeasurementPlan &plan, const LabRoutine &routine) {
    if (!limit_routine(routine.name)) return nullptr;
    static const LimitVerdict unchecked{"", LimitState::skipped, "not checked", 0, 0};
    for (const LimitVerdict &verdict : plan.limits)
        if (verdict.name == routine.name) return &verdict;
    return &unchecked;
}

std::vector<Job> jobs_of_a_round(const Measurement &measurement, std::size_t text_count) {
    std::vector<Job> jobs;
    for (std::size_t text = 0; text < text_count; ++text) {
        jobs.push_back({Job::null, 0, text});
        if (measurement.null_short_calls[text] != measurement.null_calls[text])
            jobs.push_back({Job::null_short, 0, text});
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
            if (!measurement.cells[routine][text].wrong()) jobs.push_back({Job::routine, routine, text});
        for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy)
            if (!measurement.placed_cells[copy][text].wrong()) jobs.push_back({Job::placed, copy, text});
    }
    jobs.push_back({Job::chain, 0, 0});
    jobs.push_back({Job::wide_adds, 0, 0});
    return jobs;
}

// Every cell's calls per sample, either as given or from the pilot, and the
// null routine's two counts per text.
void plan_calls(const MeasurementPlan &plan, Measurement &measurement) {
    const std::size_t text_count = plan.texts.size();
    // A first launch of another plan gives no calls; the run that joins the
    // launches refuses the mismatch.
    const bool first_fits = plan.calls_from && plan.calls_from->cells.size() == measurement.cells.size() &&
                            plan.calls_from->null_calls.size() == text_count &&
                            std::all_of(plan.calls_from->cells.begin(), plan.calls_from->cells.end(),
                                        [&](const auto &row) { return row.size() == text_count; });
    if (first_fits) {
        const Measurement &first = *plan.calls_from;
        measurement.ticks_per_microsecond = first.ticks_per_microsecond;
        measurement.null_calls = first.null_calls;
        measurement.null_short_calls = first.null_short_calls;
        for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine)
            for (std::size_t text = 0; text < text_count; ++text) {
                Cell &cell = measurement.cells[routine][text];
                cell.calls = first.cells[routine][text].calls;
                // The first launch gave it no calls, as it found it wrong:
                // never timed here, and the run names the disagreement.
                if (cell.calls == 0 && !cell.wrong()) cell.failure = "wrong in the first launch";
            }
        return;
    }
    double target_ticks = 0;
    if (plan.calls == 0) {
        measurement.ticks_per_microsecond = plan.tsc_ticks_per_second / 1e6;
        target_ticks = plan.sample_microseconds * measurement.ticks_per_microsecond;
    }
    measurement.null_calls.assign(text_count, plan.calls);
    measurement.null_short_calls.assign(text_count, plan.calls);
    for (std::size_t text = 0; text < text_count; ++text) {
        std::uint32_t fewest = 0, most = 0;
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
            Cell &cell = measurement.cells[routine][text];
            cell.calls = plan.calls;
            if (plan.calls == 0 && !cell.wrong())
                cell.calls = calls_for_ticks(sampler_of(*measurement.routines[routine], plan.use_rdtscp),
                                             plan.store.text(text), target_ticks);
            if (cell.wrong()) continue;
            fewest = fewest == 0 ? cell.calls : std::min(fewest, cell.calls);
            most = std::max(most, cell.calls);
        }
        if (plan.calls == 0 && most > 0) {
            measurement.null_calls[text] = most;
            measurement.null_short_calls[text] = fewest;
        } else if (plan.calls == 0) {
            measurement.null_calls[text] = measurement.null_short_calls[text] = 1000;
        }
    }
}

// Placed copies outnumber the routines as built five to one: each is sampled
// in every other round only (in every round when one sample is kept), so
// that a run with them takes less than four times as long as one without.
// Which ones a round samples goes by placement, so that in every round each
// routine's copies sit at the same placements and rounds compare like with
// like.
bool copy_sampled_in(std::uint32_t round, const PlacedCopy &copy, std::uint32_t samples) {
    return samples == 1 || (round + copy.placement) % 2 == 0;
}

// The plan's copies of the routines chosen, each checked on every text
// against its original's reference before anything is timed.
void check_copies(const MeasurementPlan &plan, Measurement &measurement) {
    // A copy of a routine of one's own may run away.
    std::optional<CallTimeLimit> limit;
    if (!plan.copies.empty()) limit.emplace(call_time_limit_milliseconds);
    for (PlacedCopy copy : plan.copies) {
        const auto original = std::find(measurement.routines.begin(), measurement.routines.end(),
                                        copy.original ? copy.original : &lab_routines[copy.routine]);
        if (original == measurement.routines.end()) continue;
        copy.routine = static_cast<std::size_t>(original - measurement.routines.begin());
        std::vector<PlacedCell> cells(plan.texts.size());
        for (std::size_t text = 0; text < plan.texts.size(); ++text) {
            const Cell &cell = measurement.cells[copy.routine][text];
            cells[text].failure =
                copy_failure(copy.copy.routine, plan.store.text(text), cell.expected.value_or(cell.value));
            cells[text].calls = cell.calls;
        }
        measurement.copies.push_back(copy);
        measurement.placed_cells.push_back(std::move(cells));
    }
}

// A routine of the user's own is called only once it has passed its check.
void add_own_routine(const MeasurementPlan &plan, Measurement &measurement, const OwnRoutine &own) {
    std::vector<Cell> cells(plan.texts.size());
    for (std::size_t text = 0; text < plan.texts.size(); ++text) {
        cells[text].failure = own.failure;
        if (own.wrong()) continue;
        cells[text].value = own.lab.routine(plan.store.text(text));
        cells[text].expected = reference_value(own.reference(), plan.store.text(text));
    }
    measurement.routines.push_back(&own.lab);
    measurement.references.push_back(own.reference());
    measurement.cells.push_back(std::move(cells));
}

} // namespace

Measurement measure(const MeasurementPlan &plan, const Progress &progress) {
    Measurement measurement;
    if (!plan.probe_among.empty()) {
        measurement.probes.push_back(probe_processors(plan.probe_among, plan.use_rdtscp));
        measurement.probe_rounds.push_back(0);
    }
    const std::size_t text_count = plan.texts.size();
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        if (!chosen(plan, routine)) continue;
        const LimitVerdict *limit = limit_verdict(plan, routine);
        if (limit && limit->state == LimitState::skipped) continue;
        const auto reference = reference_for(routine.name);
        std::vector<Cell> cells(text_count);
        for (std::size_t text = 0; text < text_count; ++text) {
            if (limit && limit->state == LimitState::wrong) {
                cells[text].failure = limit->why;
                continue;
            }
            cells[text].value = routine.routine(plan.store.text(text));
            if (reference) cells[text].expected = reference_value(*reference, plan.store.text(text));
        }
        measurement.routines.push_back(&routine);
        measurement.references.push_back(reference);
        measurement.cells.push_back(std::move(cells));
    }
    for (const OwnRoutine &own : plan.own_routines)
        add_own_routine(plan, measurement, own);
    measurement.own_routines = plan.own_routines;
    measurement.limits.assign(plan.limits.begin(), plan.limits.end());
    plan_calls(plan, measurement);
    check_copies(plan, measurement);
    measurement.null_ticks.resize(text_count);
    measurement.null_short_ticks.resize(text_count);
    measurement.short_chain_adds = short_chain_passes * chain_adds_per_pass;
    measurement.long_chain_adds = long_chain_passes * chain_adds_per_pass;
    measurement.short_wide_adds = short_wide_passes * wide_adds_per_pass;
    measurement.long_wide_adds = long_wide_passes * wide_adds_per_pass;

    const ChainTimer chain_ticks = plan.use_rdtscp ? chain_ticks_rdtscp : chain_ticks_cpuid;
    const ChainTimer wide_ticks = plan.use_rdtscp ? wide_adds_ticks_rdtscp : wide_adds_ticks_cpuid;
    const Sampler null_sampler = sampler_of(null_lab_routine, plan.use_rdtscp);
    std::vector<Job> jobs = jobs_of_a_round(measurement, text_count);
    std::uint64_t units_per_round = 0;
    for (const Job &job : jobs)
        units_per_round += sample_units(plan.texts[job.text_index].bytes.size());
    const std::uint32_t rounds_allowed =
        std::min(most_timed_rounds, most_rounds(units_per_round) / std::max<std::uint32_t>(plan.launches, 1));
    std::mt19937 random(plan.seed);
    using clock = std::chrono::steady_clock;
    clock::time_point start = clock::now();
    std::uint32_t round = 0;
    auto rounds_in_all = [&]() -> std::uint32_t {
        if (plan.samples > 0) return plan.warmup_rounds + plan.samples;
        if (round < plan.warmup_rounds + 1) return plan.warmup_rounds + 1;
        // Estimated from the pace so far, for the progress note only.
        const double spent = std::chrono::duration<double>(clock::now() - start).count();
        const double kept = round - plan.warmup_rounds;
        return plan.warmup_rounds + static_cast<std::uint32_t>(kept * std::max(1.0, plan.seconds / spent));
    };
    // After each kept round, the probe's reference routine once on the
    // processor the launch is on. The round is slow when that took more than
    // slow_round_factor times the quickest round so far; where
    // the launch probes, it moves to the quietest processor when the routine
    // stays slow against the quietest any probe saw.
    const TextStore reference_text({{probe_reference_text, 0}});
    const LabRoutine &reference = probe_reference_routine();
    const Sampler reference_sampler = sampler_of(reference, plan.use_rdtscp);
    std::uint32_t slow_in_a_row = 0, quiet_rounds = 0;
    double quickest = 0;
    auto watch_processor = [&](Measurement &measured, std::uint32_t kept_round) {
        const double ticks =
            static_cast<double>(reference_sampler(reference_text.text(0), probe_reference_calls)) /
            probe_reference_calls;
        measured.round_reference_ticks.push_back(ticks);
        // Within a launch the clock stays put; ticks will do.
        quickest = quickest == 0 ? ticks : std::min(quickest, ticks);
        quiet_rounds += ticks <= slow_round_factor * quickest ? 1 : 0;
        if (plan.probe_among.empty()) return;
        measured.round_processors.push_back(measured.probes.back().chosen);
        const bool slow = ticks > slow_round_factor * quietest_reference(measured.probes);
        slow_in_a_row = slow ? slow_in_a_row + 1 : 0;
        if (slow_in_a_row < slow_rounds_to_move || measured.probes.size() > most_moves) return;
        measured.probes.push_back(probe_processors(plan.probe_among, plan.use_rdtscp));
        measured.probe_rounds.push_back(kept_round + 1);
        slow_in_a_row = 0;
    };
    // Past the budget, a launch with too few quiet rounds goes on for them,
    // up to its limit.
    std::uint32_t rounds_in_time = 0;
    bool went_on = false;
    auto more_rounds = [&]() {
        if (plan.samples > 0) return round < plan.warmup_rounds + plan.samples;
        if (round <= plan.warmup_rounds) return true; // at least one kept round
        if (round >= plan.warmup_rounds + rounds_allowed) return false;
        const double spent = std::chrono::duration<double>(clock::now() - start).count();
        if (spent < plan.seconds) return true;
        if (plan.seconds <= 0) return false;
        if (rounds_in_time == 0) rounds_in_time = round - plan.warmup_rounds;
        switch (past_budget(quiet_rounds, rounds_in_time, spent / plan.seconds)) {
        case PastBudget::stop:
            return false;
        case PastBudget::go_on:
            went_on = true;
            return true;
        case PastBudget::stop_short:
            measurement.too_few_quiet = true;
            return false;
        }
        return false;
    };
    LayoutDraws draws(plan.seed, text_count);
    TextPages pages(plan.texts);
    RoundStack stack;
    auto run_job = [&](const Job &job, bool kept) {
        const char *const text = pages.text(job.text_index);
        switch (job.kind) {
        case Job::routine: {
            const LabRoutine &routine = *measurement.routines[job.row];
            Cell &cell = measurement.cells[job.row][job.text_index];
            const std::uint64_t ticks = sampler_of(routine, plan.use_rdtscp)(text, cell.calls);
            if (kept) cell.ticks.push_back(ticks);
            break;
        }
        case Job::placed: {
            const PlacedCopy &copy = measurement.copies[job.row];
            if (!copy_sampled_in(round, copy, plan.samples)) break;
            PlacedCell &cell = measurement.placed_cells[job.row][job.text_index];
            const std::uint64_t ticks = sampler_of(copy.copy, plan.use_rdtscp)(text, cell.calls);
            if (kept) {
                cell.ticks.push_back(ticks);
                cell.rounds.push_back(round - plan.warmup_rounds);
            }
            break;
        }
        case Job::null: {
            const std::uint64_t ticks = null_sampler(text, measurement.null_calls[job.text_index]);
            if (kept) measurement.null_ticks[job.text_index].push_back(ticks);
            break;
        }
        case Job::null_short: {
            const std::uint64_t ticks = null_sampler(text, measurement.null_short_calls[job.text_index]);
            if (kept) measurement.null_short_ticks[job.text_index].push_back(ticks);
            break;
        }
        case Job::chain: {
            const std::uint64_t short_ticks = chain_ticks(short_chain_passes);
            const std::uint64_t long_ticks = chain_ticks(long_chain_passes);
            if (kept) measurement.chain.push_back({short_ticks, long_ticks});
            break;
        }
        case Job::wide_adds: {
            const std::uint64_t short_ticks = wide_ticks(short_wide_passes);
            const std::uint64_t long_ticks = wide_ticks(long_wide_passes);
            if (kept) measurement.wide_adds.push_back({short_ticks, long_ticks});
            break;
        }
        }
    };
    for (bool going_on = more_rounds(); going_on;) {
        const bool kept = round >= plan.warmup_rounds;
        if (round == plan.warmup_rounds) start = clock::now();
        std::shuffle(jobs.begin(), jobs.end(), random);
        const RoundLayout layout = draws.next();
        pages.place(layout.text_offsets);
        auto run_jobs = [&]() {
            for (const Job &job : jobs)
                run_job(job, kept);
        };
        stack.run(
            layout.stack_offset, [](void *context) { (*static_cast<decltype(run_jobs) *>(context))(); },
            &run_jobs);
        if (kept) measurement.layouts.push_back(layout);
        if (kept) watch_processor(measurement, round - plan.warmup_rounds);
        ++round;
        going_on = more_rounds();
        if (progress) progress(round, going_on ? std::max(rounds_in_all(), round + 1) : round);
    }
    measurement.seconds = std::chrono::duration<double>(clock::now() - start).count();
    if (went_on) measurement.extra_seconds = std::max(0.0, measurement.seconds - plan.seconds);
    return measurement;
}
