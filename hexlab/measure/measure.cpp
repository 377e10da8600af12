#include "hexlab/measure/measure.h"
#include "hexlab/measure/plan.h"
#include "hexlab/measure/probes.h"
#include "hexlab/measure/vector_state.h"
#include "platform/machine.h"
#include "verification/checked_call.h"
#include "verification/routine_check.h"
#include "verification/verify.h"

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

// By its routine's name for --only, by its loop for the mode; the latency
// null routine with every latency row.
bool chosen(const MeasurementPlan &plan, const LabRoutine &routine) {
    if (!mode_times(plan.mode, routine.name)) return false;
    if (routine.name == latency_null_row) return true;
    return plan.only.empty() ||
           std::find(plan.only.begin(), plan.only.end(), routine_of_row(routine.name)) != plan.only.end();
}

// The run's verdict on a limit baseline; nullptr for any other routine.
const LimitVerdict *limit_verdict(const MeasurementPlan &plan, const LabRoutine &routine) {
    const std::string_view name = routine_of_row(routine.name);
    if (!limit_routine(name)) return nullptr;
    static const LimitVerdict unchecked{"", LimitState::skipped, "not checked", 0, 0};
    for (const LimitVerdict &verdict : plan.limits)
        if (verdict.name == name) return &verdict;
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

// Whether the plan's first launch has this launch's cells to take their
// calls and counts from. A first launch of another plan gives none; the run
// that joins the launches refuses the mismatch.
bool first_launch_fits(const MeasurementPlan &plan, const Measurement &measurement) {
    const std::size_t text_count = plan.texts.size();
    return plan.calls_from && plan.calls_from->cells.size() == measurement.cells.size() &&
           plan.calls_from->null_calls.size() == text_count &&
           std::all_of(plan.calls_from->cells.begin(), plan.calls_from->cells.end(),
                       [&](const auto &row) { return row.size() == text_count; });
}

// A cell's calls per sample where none are given: from its instructions
// per call, else from the pilot.
std::uint32_t chosen_calls(const MeasurementPlan &plan, const LabRoutine &routine, const Cell &cell,
                           std::size_t text, double target_ticks) {
    if (cell.instructions)
        return calls_for_instructions(*cell.instructions, plan.sample_microseconds,
                                      is_latency_row(routine.name));
    return calls_for_ticks(sampler_of(routine, plan.use_rdtscp), plan.store.text(text), target_ticks);
}

// Every cell's calls per sample: as given, else from its instructions per
// call where they were counted, else from the pilot; and the null
// routine's two counts per text.
void plan_calls(const MeasurementPlan &plan, Measurement &measurement) {
    const std::size_t text_count = plan.texts.size();
    if (first_launch_fits(plan, measurement)) {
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
                cell.calls = chosen_calls(plan, *measurement.routines[routine], cell, text, target_ticks);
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

// A stepped call still running after this long (some 100 000 steps) is
// left uncounted.
constexpr std::uint32_t stepping_limit_milliseconds = 1000;

// Each right cell's instructions per call: one checked call single-stepped
// on the text where the store holds it, at the 64-byte alignment that every
// round's placement of it keeps, with the bytes after it that the rounds
// have. A later launch takes the first launch's counts.
void count_instructions(const MeasurementPlan &plan, Measurement &measurement) {
    if (first_launch_fits(plan, measurement)) {
        for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine)
            for (std::size_t text = 0; text < plan.texts.size(); ++text)
                measurement.cells[routine][text].instructions =
                    plan.calls_from->cells[routine][text].instructions;
        return;
    }
    const CallTimeLimit limit(stepping_limit_milliseconds);
    std::mt19937 random(plan.seed);
    for (std::size_t routine = 0; routine < measurement.cells.size(); ++routine)
        for (std::size_t text = 0; text < plan.texts.size(); ++text) {
            Cell &cell = measurement.cells[routine][text];
            if (cell.wrong()) continue;
            const CallOutcome stepped = call_with_random_registers(measurement.routines[routine]->routine,
                                                                   plan.store.text(text), random, true);
            if (stepped.fault == nullptr) cell.instructions = stepped.instructions;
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

// Per routine, in a drawn run: its copies at the drawn placements, each
// checked on every text before anything is timed; empty for one timed as
// built.
using DrawnCode = std::vector<std::vector<const LabRoutine *>>;

// A copy that fails its check on a text makes the cell wrong: the rounds
// could not time the routine there at every offset.
DrawnCode drawn_code(const MeasurementPlan &plan, Measurement &measurement) {
    DrawnCode code(measurement.routines.size());
    if (plan.code_at != CodeAt::drawn) return code;
    measurement.drawn.assign(measurement.routines.size(), false);
    std::optional<CallTimeLimit> limit;
    if (!plan.code_copies.empty()) limit.emplace(call_time_limit_milliseconds);
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        std::vector<const LabRoutine *> copies(drawn_placements, nullptr);
        for (const PlacedCopy &copy : plan.code_copies)
            if (copy.placement < drawn_placements &&
                (copy.original ? copy.original : &lab_routines[copy.routine]) ==
                    measurement.routines[routine])
                copies[copy.placement] = &copy.copy;
        if (std::find(copies.begin(), copies.end(), nullptr) != copies.end()) continue;
        for (std::size_t text = 0; text < plan.texts.size(); ++text) {
            Cell &cell = measurement.cells[routine][text];
            for (std::size_t placement = 0; placement < drawn_placements && !cell.wrong(); ++placement) {
                const std::string failure = copy_failure(copies[placement]->routine, plan.store.text(text),
                                                         cell.expected.value_or(cell.value));
                if (!failure.empty())
                    cell.failure =
                        std::string("its copy at ") + placements()[placement].name + ": " + failure;
            }
        }
        code[routine] = std::move(copies);
        measurement.drawn[routine] = true;
    }
    return code;
}

// A routine of the user's own is called only once it has passed its check.
void add_own_routine(const MeasurementPlan &plan, Measurement &measurement, const OwnRoutine &own,
                     const LabRoutine &row) {
    std::vector<Cell> cells(plan.texts.size());
    for (std::size_t text = 0; text < plan.texts.size(); ++text) {
        cells[text].failure = own.failure;
        if (own.wrong()) continue;
        // The reference first: the routine has passed its checks, but it is the user's.
        cells[text].expected = reference_value(own.reference(), plan.store.text(text));
        cells[text].value = own.lab.routine(plan.store.text(text));
    }
    measurement.routines.push_back(&row);
    measurement.references.push_back(own.reference());
    measurement.cells.push_back(std::move(cells));
}

// The routines as built that the plan chose, each with its value and its
// reference's on every text.
void add_lab_routines(const MeasurementPlan &plan, Measurement &measurement) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        if (!chosen(plan, routine)) continue;
        const LimitVerdict *limit = limit_verdict(plan, routine);
        if (limit && limit->state == LimitState::skipped) continue;
        const auto reference = reference_for(routine.name);
        std::vector<Cell> cells(plan.texts.size());
        for (std::size_t text = 0; text < plan.texts.size(); ++text) {
            if (limit && limit->state == LimitState::wrong) {
                cells[text].failure = limit->why;
                continue;
            }
            cells[text].value = routine.routine(plan.store.text(text));
            if (reference) cells[text].expected = reference_value(*reference, plan.store.text(text));
            // It returns the text's address, which the rounds move.
            if (routine.name == latency_null_row) cells[text].expected = cells[text].value;
        }
        measurement.routines.push_back(&routine);
        measurement.references.push_back(reference);
        measurement.cells.push_back(std::move(cells));
    }
}

// Everything but the samples: the first probe, the routines checked, the
// calls per sample, the copies checked and the probes' lengths.
Measurement checked_and_planned(const MeasurementPlan &plan) {
    Measurement measurement;
    if (!plan.probe_among.empty()) {
        measurement.probes.push_back(probe_processors(plan.probe_among, plan.use_rdtscp));
        measurement.probe_rounds.push_back(0);
    }
    add_lab_routines(plan, measurement);
    for (const bool latency : {false, true})
        if (mode_times(plan.mode, latency ? latency_null_row : "")) // the mode's loops
            for (const OwnRoutine &own : plan.own_routines)
                add_own_routine(plan, measurement, own, latency ? own.latency_lab : own.lab);
    measurement.own_routines = plan.own_routines;
    measurement.limits.assign(plan.limits.begin(), plan.limits.end());
    count_instructions(plan, measurement);
    plan_calls(plan, measurement);
    check_copies(plan, measurement);
    measurement.null_ticks.resize(plan.texts.size());
    measurement.null_short_ticks.resize(plan.texts.size());
    measurement.short_chain_adds = short_chain_passes * chain_adds_per_pass;
    measurement.long_chain_adds = long_chain_passes * chain_adds_per_pass;
    measurement.short_wide_adds = short_wide_passes * wide_adds_per_pass;
    measurement.long_wide_adds = long_wide_passes * wide_adds_per_pass;
    return measurement;
}

// The most rounds the samples may fill: of the run's most_samples, this
// launch's share.
std::uint32_t rounds_allowed(const MeasurementPlan &plan, const std::vector<Job> &jobs) {
    std::uint64_t units_per_round = 0;
    for (const Job &job : jobs)
        units_per_round += sample_units(plan.texts[job.text_index].bytes.size());
    return std::min(most_timed_rounds,
                    most_rounds(units_per_round) / std::max<std::uint32_t>(plan.launches, 1));
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// When the rounds end: after the plan's count, or once the time budget is
// spent; past the budget, a launch with too few quiet rounds goes on for
// them, up to its limit.
class RoundBudget {
  public:
    RoundBudget(const MeasurementPlan &plan, std::uint32_t rounds_allowed)
        : plan_(plan), rounds_allowed_(rounds_allowed) {}

    // The kept rounds' time starts now.
    void start_kept_rounds() {
        start_ = Clock::now();
        machine_at_start_ = platform::processor_time();
    }

    // A drawn run's rounds end at a whole pass of its code draws, so that
    // every placement has as many.
    bool more_rounds(std::uint32_t round, std::uint32_t quiet_rounds) {
        const bool more = more_by_budget(round, quiet_rounds);
        if (more || plan_.code_at != CodeAt::drawn || plan_.samples > 0 || round <= plan_.warmup_rounds)
            return more;
        return (round - plan_.warmup_rounds) % drawn_placements != 0 &&
               round < plan_.warmup_rounds + rounds_allowed_;
    }

    // Estimated from the pace so far, for the progress note only.
    std::uint32_t rounds_in_all(std::uint32_t round) const {
        if (plan_.samples > 0) return plan_.warmup_rounds + plan_.samples;
        if (round < plan_.warmup_rounds + 1) return plan_.warmup_rounds + 1;
        const double kept = round - plan_.warmup_rounds;
        return plan_.warmup_rounds +
               static_cast<std::uint32_t>(kept * std::max(1.0, plan_.seconds / seconds_since(start_)));
    }

    // The kept rounds' time, and what of it went past the budget.
    void record(Measurement &measurement) const {
        measurement.seconds = seconds_since(start_);
        if (went_on_) measurement.extra_seconds = std::max(0.0, measurement.seconds - plan_.seconds);
        if (stopped_short_) measurement.too_few_quiet = true;
        const std::optional<platform::ProcessorTime> machine_at_end = platform::processor_time();
        if (machine_at_start_ && machine_at_end)
            measurement.machine_work = {measurement.seconds,
                                        machine_at_end->machine_busy_seconds -
                                            machine_at_start_->machine_busy_seconds,
                                        machine_at_end->process_seconds - machine_at_start_->process_seconds,
                                        platform::online_processors()};
    }

  private:
    bool more_by_budget(std::uint32_t round, std::uint32_t quiet_rounds) {
        if (plan_.samples > 0) return round < plan_.warmup_rounds + plan_.samples;
        if (round <= plan_.warmup_rounds) return true; // at least one kept round
        if (round >= plan_.warmup_rounds + rounds_allowed_) return false;
        const double spent = seconds_since(start_);
        if (spent < plan_.seconds) return true;
        if (plan_.seconds <= 0) return false;
        if (rounds_in_time_ == 0) rounds_in_time_ = round - plan_.warmup_rounds;
        switch (past_budget(quiet_rounds, rounds_in_time_, spent / plan_.seconds)) {
        case PastBudget::stop:
            return false;
        case PastBudget::go_on:
            went_on_ = true;
            return true;
        case PastBudget::stop_short:
            stopped_short_ = true;
            return false;
        }
        return false;
    }

    const MeasurementPlan &plan_;
    const std::uint32_t rounds_allowed_;
    Clock::time_point start_ = Clock::now();
    std::optional<platform::ProcessorTime> machine_at_start_;
    std::uint32_t rounds_in_time_ = 0;
    bool went_on_ = false;
    bool stopped_short_ = false;
};

// After each kept round, the probe's reference routine once on the
// processor the launch is on. The round is slow when that took more than
// slow_round_factor times the quickest round so far; where the launch
// probes, it moves to the quietest processor when the routine stays slow
// against the quietest any probe saw.
class ProcessorWatch {
  public:
    explicit ProcessorWatch(const MeasurementPlan &plan)
        : plan_(plan), sampler_(sampler_of(probe_reference_routine(), plan.use_rdtscp)) {}

    void after_round(Measurement &measured, std::uint32_t kept_round) {
        const double ticks =
            static_cast<double>(sampler_(text_.text(0), probe_reference_calls)) / probe_reference_calls;
        measured.round_reference_ticks.push_back(ticks);
        // Within a launch the clock stays put; ticks will do.
        quickest_ = quickest_ == 0 ? ticks : std::min(quickest_, ticks);
        quiet_rounds_ += ticks <= slow_round_factor * quickest_ ? 1 : 0;
        if (plan_.probe_among.empty()) return;
        measured.round_processors.push_back(measured.probes.back().chosen);
        const bool slow = ticks > slow_round_factor * quietest_reference(measured.probes);
        slow_in_a_row_ = slow ? slow_in_a_row_ + 1 : 0;
        if (slow_in_a_row_ < slow_rounds_to_move || measured.probes.size() > most_moves) return;
        measured.probes.push_back(probe_processors(plan_.probe_among, plan_.use_rdtscp));
        measured.probe_rounds.push_back(kept_round + 1);
        slow_in_a_row_ = 0;
    }

    std::uint32_t quiet_rounds() const { return quiet_rounds_; }

  private:
    const MeasurementPlan &plan_;
    const TextStore text_{{{probe_reference_text, 0}}};
    const Sampler sampler_;
    std::uint32_t slow_in_a_row_ = 0;
    std::uint32_t quiet_rounds_ = 0;
    double quickest_ = 0;
};

// Takes each job's sample, into its cell when the round is kept.
class JobSampler {
  public:
    JobSampler(const MeasurementPlan &plan, Measurement &measurement, const DrawnCode &drawn)
        : plan_(plan), measurement_(measurement), drawn_(drawn),
          null_(sampler_of(null_lab_routine, plan.use_rdtscp)),
          chain_(plan.use_rdtscp ? chain_ticks_rdtscp : chain_ticks_cpuid),
          wide_(plan.use_rdtscp ? wide_adds_ticks_rdtscp : wide_adds_ticks_cpuid) {}

    void take(const Job &job, const char *text, std::uint32_t round, bool kept) {
        if (plan_.cleared_states != 0) clear_vector_states(plan_.cleared_states);
        switch (job.kind) {
        case Job::routine: {
            Cell &cell = measurement_.cells[job.row][job.text_index];
            const LabRoutine &timed =
                drawn_[job.row].empty() ? *measurement_.routines[job.row] : *drawn_[job.row][placement_];
            const std::uint64_t ticks = sampler_of(timed, plan_.use_rdtscp)(text, cell.calls);
            if (kept) cell.ticks.push_back(ticks);
            break;
        }
        case Job::placed:
            take_placed(job, text, round, kept);
            break;
        case Job::null: {
            const std::uint64_t ticks = null_(text, measurement_.null_calls[job.text_index]);
            if (kept) measurement_.null_ticks[job.text_index].push_back(ticks);
            break;
        }
        case Job::null_short: {
            const std::uint64_t ticks = null_(text, measurement_.null_short_calls[job.text_index]);
            if (kept) measurement_.null_short_ticks[job.text_index].push_back(ticks);
            break;
        }
        case Job::chain: {
            const std::uint64_t short_ticks = chain_(short_chain_passes);
            const std::uint64_t long_ticks = chain_(long_chain_passes);
            if (kept) measurement_.chain.push_back({short_ticks, long_ticks});
            break;
        }
        case Job::wide_adds: {
            const std::uint64_t short_ticks = wide_(short_wide_passes);
            const std::uint64_t long_ticks = wide_(long_wide_passes);
            if (kept) measurement_.wide_adds.push_back({short_ticks, long_ticks});
            break;
        }
        }
    }

    // Where the drawn routines' code is for the round's samples.
    void code_at(std::uint32_t placement) { placement_ = placement; }

  private:
    void take_placed(const Job &job, const char *text, std::uint32_t round, bool kept) {
        const PlacedCopy &copy = measurement_.copies[job.row];
        if (!copy_sampled_in(round, copy, plan_.samples)) return;
        PlacedCell &cell = measurement_.placed_cells[job.row][job.text_index];
        const std::uint64_t ticks = sampler_of(copy.copy, plan_.use_rdtscp)(text, cell.calls);
        if (!kept) return;
        cell.ticks.push_back(ticks);
        cell.rounds.push_back(round - plan_.warmup_rounds);
    }

    const MeasurementPlan &plan_;
    Measurement &measurement_;
    const DrawnCode &drawn_;
    std::uint32_t placement_ = 0;
    const Sampler null_;
    const ChainTimer chain_;
    const ChainTimer wide_;
};

// One round's jobs, in its shuffled order, on the stack and texts where the
// round's layout put them.
struct Round {
    const std::vector<Job> &jobs;
    TextPages &pages;
    JobSampler &sampler;
    std::uint32_t number;
    bool kept;

    void run_jobs() {
        for (const Job &job : jobs)
            sampler.take(job, pages.text(job.text_index), number, kept);
    }
    void run_on(RoundStack &stack, const RoundLayout &layout) {
        pages.place(layout.text_offsets);
        stack.run(
            layout.stack_offset, [](void *round) { static_cast<Round *>(round)->run_jobs(); }, this);
    }
};

// The rounds, each a shuffle of every job at a layout drawn afresh, until the
// budget says they are done.
void take_rounds(const MeasurementPlan &plan, Measurement &measurement, const DrawnCode &drawn,
                 const Progress &progress) {
    std::vector<Job> jobs = jobs_of_a_round(measurement, plan.texts.size());
    std::mt19937 random(plan.seed);
    RoundBudget budget(plan, rounds_allowed(plan, jobs));
    ProcessorWatch watch(plan);
    LayoutDraws draws(plan.seed, plan.texts.size());
    TextPages pages(plan.texts);
    RoundStack stack;
    JobSampler sampler(plan, measurement, drawn);
    // The kept rounds' draws start a pass of their own, so that they are
    // balanced over the placements whatever the warm-up took.
    BalancedDraws code_draws(plan.seed, drawn_placements);
    std::uint32_t round = 0;
    for (bool going_on = budget.more_rounds(round, watch.quiet_rounds()); going_on;) {
        const bool kept = round >= plan.warmup_rounds;
        if (round == plan.warmup_rounds) budget.start_kept_rounds();
        std::shuffle(jobs.begin(), jobs.end(), random);
        const RoundLayout layout = draws.next();
        const std::uint32_t placement = kept ? code_draws.next() : round % drawn_placements;
        sampler.code_at(placement);
        if (kept && plan.code_at == CodeAt::drawn) measurement.code_placements.push_back(placement);
        Round{jobs, pages, sampler, round, kept}.run_on(stack, layout);
        if (kept) measurement.layouts.push_back(layout);
        if (kept) watch.after_round(measurement, round - plan.warmup_rounds);
        ++round;
        going_on = budget.more_rounds(round, watch.quiet_rounds());
        if (progress) progress(round, going_on ? std::max(budget.rounds_in_all(round), round + 1) : round);
    }
    budget.record(measurement);
}

} // namespace

double MachineWork::others_busy() const {
    return measured() ? std::max(0.0, busy_seconds - own_seconds) / seconds : 0;
}

double MachineWork::own_share() const { return measured() ? std::min(1.0, own_seconds / seconds) : 0; }

MachineWork joined_work(const std::vector<MachineWork> &launches) {
    MachineWork work;
    for (const MachineWork &launch : launches) {
        if (!launch.measured()) continue;
        work.seconds += launch.seconds;
        work.busy_seconds += launch.busy_seconds;
        work.own_seconds += launch.own_seconds;
        work.processors = std::max(work.processors, launch.processors);
    }
    return work;
}

Measurement measure(const MeasurementPlan &plan, const Progress &progress) {
    Measurement measurement = checked_and_planned(plan);
    const DrawnCode drawn = drawn_code(plan, measurement);
    take_rounds(plan, measurement, drawn, progress);
    return measurement;
}
