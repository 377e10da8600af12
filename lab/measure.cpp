/*
 * Checks each chosen routine and placed copy once on every text, then times them in shuffled
 * rounds. The first pass fills the value, expected and failure fields; jobs_of_a_round() then
 * leaves out whatever is wrong, so the checks must be complete before the job list is built. Each
 * round runs the whole list in a new order, adding the null routine per text and one calibration
 * chain, so that drift in the machine's speed is spread over all contestants. Rounds before
 * warmup_rounds are run in full but leave no samples.
 */
#include "lab/measure.h"

#include <algorithm>
#include <random>

namespace {

// About 13000 and 130000 core cycles: the difference cancels the barriers.
constexpr std::uint32_t short_chain_passes = 200;
constexpr std::uint32_t long_chain_passes = 2000;

// One sample to take in a round: routine (or the null routine, when none) or
// placed copy on a text, or the calibration chain.
struct Job {
    enum Kind { routine, null, chain, placed } kind;
    // Indexes measurement.routines for a routine job but measurement.copies for a placed one; null
    // and chain jobs leave it at 0 unused.
    std::size_t routine_index = 0;
    std::size_t text_index = 0;
};

Sampler sampler_of(const LabRoutine &routine, bool use_rdtscp) {
    return use_rdtscp ? routine.with_rdtscp : routine.with_cpuid;
}

// An empty `only` list chooses every routine; otherwise the name must match an entry exactly.
bool chosen(const MeasurementPlan &plan, const LabRoutine &routine) {
    return plan.only.empty() ||
           std::find(plan.only.begin(), plan.only.end(), routine.name) != plan.only.end();
}

// A wrong cell gets no job, so its ticks stay empty, which readers of the results must expect.
// With 2 texts, 3 routines, no copies and nothing wrong, a round has 2 * (1 + 3) + 1 = 9 jobs.
std::vector<Job> jobs_of_a_round(const Measurement &measurement, std::size_t text_count) {
    std::vector<Job> jobs;
    for (std::size_t text = 0; text < text_count; ++text) {
        jobs.push_back({Job::null, 0, text});
        for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
            if (!measurement.cells[routine][text].wrong()) jobs.push_back({Job::routine, routine, text});
        for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy)
            if (!measurement.placed_cells[copy][text].wrong()) jobs.push_back({Job::placed, copy, text});
    }
    jobs.push_back({Job::chain, 0, 0});
    return jobs;
}

// Placed copies outnumber the routines as built five to one: each is sampled
// in every other round only (in every round when one sample is kept), so
// that a run with them takes less than four times as long as one without.
bool copy_sampled_in(std::uint32_t round, std::size_t copy, std::uint32_t samples) {
    return samples < 2 || (round + copy) % 2 == 0;
}

} // namespace

Measurement measure(const MeasurementPlan &plan, const Progress &progress) {
    Measurement measurement;
    const std::size_t text_count = plan.texts.size();
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        if (!chosen(plan, routine)) continue;
        const auto reference = reference_for(routine.name);
        std::vector<Cell> cells(text_count);
        for (std::size_t text = 0; text < text_count; ++text) {
            cells[text].value = routine.routine(plan.store.text(text));
            if (reference) cells[text].expected = reference_value(*reference, plan.store.text(text));
        }
        // These three lists grow together, so one index finds a routine, its reference and its
        // cells. It counts chosen routines only and can differ from `row`.
        measurement.routines.push_back(&routine);
        measurement.references.push_back(reference);
        measurement.cells.push_back(std::move(cells));
    }
    for (const PlacedCopy &copy : plan.copies) {
        std::vector<PlacedCell> cells(text_count);
        for (std::size_t text = 0; text < text_count; ++text) {
            // copy.routine is an index into the chosen routines, not into lab_routines, and must
            // be below the number of rows filled above.
            const Cell &original = measurement.cells[copy.routine][text];
            // Where no reference exists, the copy is held to what the routine as built returned.
            cells[text].failure = copy_failure(copy.copy.routine, plan.store.text(text),
                                               original.expected.value_or(original.value));
        }
        measurement.copies.push_back(copy);
        measurement.placed_cells.push_back(std::move(cells));
    }
    measurement.null_ticks.resize(text_count);
    measurement.short_chain_adds = short_chain_passes * chain_adds_per_pass;
    measurement.long_chain_adds = long_chain_passes * chain_adds_per_pass;

    const ChainTimer chain_ticks = plan.use_rdtscp ? chain_ticks_rdtscp : chain_ticks_cpuid;
    std::vector<Job> jobs = jobs_of_a_round(measurement, text_count);
    // One generator serves all rounds, so the seed settles the whole series of orders, warm-up
    // included.
    std::mt19937 random(plan.seed);
    const std::uint32_t rounds = plan.warmup_rounds + plan.samples;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        const bool kept = round >= plan.warmup_rounds;
        std::shuffle(jobs.begin(), jobs.end(), random);
        for (const Job &job : jobs) {
            const char *const text = plan.store.text(job.text_index);
            switch (job.kind) {
            case Job::routine: {
                const LabRoutine &routine = *measurement.routines[job.routine_index];
                const std::uint64_t ticks = sampler_of(routine, plan.use_rdtscp)(text, plan.calls);
                if (kept) measurement.cells[job.routine_index][job.text_index].ticks.push_back(ticks);
                break;
            }
            case Job::placed: {
                // Copies with even and odd indexes take turns. With 3 warm-up rounds and 31
                // samples, kept rounds are 3 to 33: copy 0 gets the 15 even ones, copy 1 the 16
                // odd ones. Placed cells thus hold fewer samples than routine cells.
                if (!copy_sampled_in(round, job.routine_index, plan.samples)) break;
                const std::uint64_t ticks =
                    sampler_of(measurement.copies[job.routine_index].copy, plan.use_rdtscp)(text, plan.calls);
                if (kept) measurement.placed_cells[job.routine_index][job.text_index].ticks.push_back(ticks);
                break;
            }
            case Job::null: {
                const std::uint64_t ticks = sampler_of(null_lab_routine, plan.use_rdtscp)(text, plan.calls);
                if (kept) measurement.null_ticks[job.text_index].push_back(ticks);
                break;
            }
            case Job::chain: {
                // Both lengths are timed back to back in one job, so that the pair meets much the
                // same conditions before its difference is taken.
                const std::uint64_t short_ticks = chain_ticks(short_chain_passes);
                const std::uint64_t long_ticks = chain_ticks(long_chain_passes);
                if (kept) measurement.chain.push_back({short_ticks, long_ticks});
                break;
            }
            }
        }
        // An empty Progress is allowed and skipped; otherwise warm-up rounds are counted too, and
        // the last call has both numbers equal.
        if (progress) progress(round + 1, rounds);
    }
    return measurement;
}
