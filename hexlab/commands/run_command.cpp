#include "hexlab/commands/run_command.h"
#include "hexlab/analysis/report.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/commands/launches.h"
#include "hexlab/commands/planned_launches.h"
#include "hexlab/commands/result_files.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/measure/vector_state.h"
#include "hexlab/output/writers.h"
#include "hexlab/system/processor_facts.h"
#include "hexlab/system/processor_set.h"
#include "hexlab/system/run_context.h"
#include "hexlab/system/tsc_rate.h"
#include "hexlab/text/safe_text.h"
#include "hexlab/text/terminal_text.h"
#include "platform/child_process.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The result format sent to standard output ("-") in place of the table;
// none for the table.
const FileFormat *format_on_standard_output(const Options &options) {
    for (const FileFormat &format : file_formats()) {
        const auto path = options.output_files.find(format.name);
        if (path != options.output_files.end() && path->second == standard_output_path) return &format;
    }
    return nullptr;
}

// "--csv /dev/stdout and --json - both name standard output": the two would
// run into one another there.
std::optional<std::string> standard_output_named_again(const Options &options,
                                                       const std::vector<ResultFile> &files) {
    const FileFormat *on_standard_output = format_on_standard_output(options);
    if (!on_standard_output) return std::nullopt;
    for (const ResultFile &file : files)
        if (names_standard_output(file.path))
            return "--" + file.name + " " + without_controls(file.path) + " and --" +
                   on_standard_output->name + " - both name standard output";
    return std::nullopt;
}

// A processor given with --cpu must be one this process may run on; without
// --cpu, the lowest of those until the launches' probe picks one. Empty when
// it is; else the error line.
std::string choose_processor(Options &options) {
    const std::vector<std::uint32_t> allowed = platform::allowed_processors();
    if (allowed.empty()) return "";
    if (!options.processor_given) {
        options.processor = allowed.front();
        return "";
    }
    if (std::find(allowed.begin(), allowed.end(), options.processor) != allowed.end()) return "";
    return "--cpu " + std::to_string(options.processor) +
           ": not a processor this process may run on; allowed: " + processor_list_text(allowed);
}

void show_progress(std::uint32_t done, std::uint32_t rounds) {
    std::string note = "\rround " + std::to_string(done) + " of " + std::to_string(rounds);
    if (done == rounds)
        note.replace(1, std::string::npos, note.size(), ' ').push_back('\r'); // clear the line
    platform::write_standard_error(note.data(), static_cast<std::uint32_t>(note.size()));
}

void show_launch(std::uint32_t launch, std::uint32_t launches) {
    const std::string note = "\rlaunch " + std::to_string(launch + 1) + " of " + std::to_string(launches);
    platform::write_standard_error(note.data(), static_cast<std::uint32_t>(note.size()));
}

void clear_progress_line() {
    const std::string blank = "\r" + std::string(40, ' ') + "\r";
    platform::write_standard_error(blank.data(), static_cast<std::uint32_t>(blank.size()));
}

// Copies of the code: to time beside it, or to draw it from.
bool copies_needed(const Options &options) { return options.placements || options.code_at == CodeAt::drawn; }

// The processor's facts, and which processor --cpu asks for.
RunFacts processor_facts_of_run(const Options &options) {
    RunFacts facts;
    facts.processor = read_processor_facts();
    facts.rdtscp_used = options.use_rdtscp && facts.processor.rdtscp;
    facts.processor_index = options.processor;
    return facts;
}

// The measurement in this process with `seconds` or `samples` of kept
// rounds: on the processor --cpu gives, or without it on the quietest of
// those allowed, by a probe.
Measurement measure_here(const Options &options, RunFacts &facts, const std::optional<PlacedCopies> &copies,
                         std::span<const OwnRoutine> own_routines, std::span<const LimitVerdict> limits,
                         const Measurement *calls_from, double seconds, std::uint32_t samples, bool show) {
    const TextStore store(options.texts);
    MeasurementPlan plan{
        options.texts,     store,        samples, options.warmup_rounds,      options.calls, options.seed,
        facts.rdtscp_used, options.only, seconds, options.sample_microseconds};
    if (copies && options.placements) plan.copies = copies->copies();
    plan.code_at = options.code_at;
    if (copies && options.code_at == CodeAt::drawn) plan.code_copies = copies->copies();
    plan.own_routines = own_routines;
    plan.limits = limits;
    plan.mode = options.mode;
    plan.tsc_ticks_per_second = facts.tsc_ticks_per_second;
    plan.cleared_states = vector_states_to_clear(facts.processor);
    plan.calls_from = calls_from;
    plan.launches = options.launch_of;
    if (!options.processor_given) plan.probe_among = platform::allowed_processors();
    if (plan.probe_among.empty()) {
        facts.confined = platform::confine_to_processor(options.processor);
        platform::sleep_milliseconds(0); // start on the processor it is confined to
    }
    facts.priority_raised = platform::set_high_priority();
    Measurement measurement = measure(plan, show ? Progress(show_progress) : Progress());
    platform::set_normal_priority();
    if (!measurement.probes.empty()) {
        facts.processor_index = measurement.probes.front().chosen;
        for (const ProbedProcessor &probed : measurement.probes.front().processors)
            if (probed.processor == facts.processor_index) facts.confined = probed.confined;
    }
    return measurement;
}

// The run's routines of one's own, loaded again from the same arguments,
// and so the same copies as the run's; the failure when they are not the
// bytes the run checked.
std::optional<CommandResult> reload_own_routines(const Options &options, std::optional<OwnRoutines> &own,
                                                 std::optional<PlacedCopies> &copies) {
    try {
        own.emplace(OwnRoutineFiles{options.routine_files, options.routine_family, options.nasm,
                                    InterruptCare{}, code_address_in(options.launch_checks)});
        if (const std::string error =
                take_check_verdicts(own->routines(), own->code_address(), options.launch_checks,
                                    run_texts(options.texts), options.seed);
            !error.empty())
            return fail(1, error);
        if (copies_needed(options)) copies.emplace(code_to_place(own->routines()));
    } catch (const OwnRoutineError &failure) {
        return fail(2, failure.what());
    } catch (const std::runtime_error &failure) {
        return fail(1, failure.what());
    }
    return std::nullopt;
}

// One launch of a run of several: measures its share and hands it back.
CommandResult run_as_launch(const Options &options) {
    std::optional<OwnRoutines> own;
    std::optional<PlacedCopies> copies;
    if (const std::optional<CommandResult> failed = reload_own_routines(options, own, copies)) return *failed;
    std::vector<LimitVerdict> limits;
    if (const std::string error = limit_verdicts_from(options.launch_limit_checks, limits); !error.empty())
        return fail(1, error);
    const std::span<const PlacedCopy> placed =
        copies && options.placements ? copies->copies() : std::span<const PlacedCopy>();
    std::optional<Measurement> first;
    std::string error;
    if (!options.launch_calls_from.empty() &&
        !read_first_launch(options.launch_calls_from, placed, own->routines(), first.emplace(), error))
        return fail(1, error);
    RunFacts facts = processor_facts_of_run(options);
    // The first launch's pilot sets the calls of the others; its rate is the
    // only one a launch needs.
    if (!first) facts.tsc_ticks_per_second = tsc_ticks_per_second();
    double seconds = 0;
    std::uint32_t samples = 0;
    share_of_run(options, options.launch_number, options.launch_of, seconds, samples);
    if (options.launch_seconds > 0) seconds = options.launch_seconds;
    LaunchRecord record;
    record.measurement = measure_here(options, facts, copies, own->routines(), limits,
                                      first ? &*first : nullptr, seconds, samples, false);
    record.processor = facts.processor_index;
    record.confined = facts.confined;
    record.priority_raised = facts.priority_raised;
    if (!hand_back(record, options.launch_hand_back, error)) return fail(1, error);
    return finished();
}

// Any of the options a run gives its launches.
bool launch_options_given(const Options &options) {
    return !options.launch_hand_back.empty() || !options.launch_calls_from.empty() ||
           !options.launch_checks.empty() || options.launch_number != 0 || options.launch_of != 1 ||
           options.launch_seconds > 0 || !options.launch_limit_checks.empty();
}

// A launch only when the run that holds its token started it, and only while that run lives.
CommandResult run_as_launch_of_its_run(const Options &options) {
    long run_id = 0;
    if (const std::string refusal = launch_token_refusal(options.launch_hand_back, run_id); !refusal.empty())
        return fail(2, refusal);
    if (!platform::end_with_parent(run_id)) return fail(1, "the run of this launch has ended");
    return run_as_launch(options);
}

// The run's routines of one's own, loaded and checked, and the copies of
// the code to time or draw; the failure when one is refused.
std::optional<CommandResult> load_own_routines(const Options &options, std::optional<OwnRoutines> &own,
                                               std::optional<PlacedCopies> &copies) {
    try {
        own.emplace(OwnRoutineFiles{options.routine_files, options.routine_family, options.nasm,
                                    InterruptCare{remove_on_interrupt, forget_removal, end_on_interrupt}});
        if (const std::string unknown = name_not_timed(options.only, own->routines()); !unknown.empty())
            return fail(2, "--only: no routine called " + unknown);
        if (!options.relative_to.empty() && !timed_in_run(options.relative_to, options.only, own->routines()))
            return fail(2, "--relative-to: no routine called " + options.relative_to + " is timed");
        check_own_routines(own->routines(), run_texts(options.texts), options.seed);
        if (copies_needed(options)) copies.emplace(code_to_place(own->routines()));
    } catch (const OwnRoutineError &failure) {
        return fail(2, failure.what());
    } catch (const std::runtime_error &failure) {
        return fail(1, failure.what());
    }
    return std::nullopt;
}

std::string comma_separated(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : ",") + word;
    return text;
}

// The run's own arguments, and the verdicts its launches take instead of
// checking again.
std::vector<std::string> launch_arguments(const Options &options, const OwnRoutines &own,
                                          const std::vector<LimitVerdict> &limits) {
    std::vector<std::string> arguments = options.arguments;
    if (!own.routines().empty()) {
        arguments.push_back("--launch-checks");
        arguments.push_back(comma_separated(check_verdicts(own.routines(), own.code_address())));
    }
    if (const std::string limit_words = comma_separated(limit_verdict_words(limits)); !limit_words.empty()) {
        arguments.push_back("--launch-limit-checks");
        arguments.push_back(limit_words);
    }
    return arguments;
}

// The run's launches, as many as the planner asks for, each shown as it starts.
LaunchesRun run_planned_launches(const Options &options, const std::vector<std::string> &arguments,
                                 const std::optional<PlacedCopies> &copies, const OwnRoutines &own, bool show,
                                 LaunchPlan &launch_plan) {
    std::uint32_t planned = options.launches;
    const NextLaunch planner = launch_planner(options, launch_plan);
    const NextLaunch next = [&](const LaunchesRun &so_far) {
        const std::optional<LaunchTurn> turn = planner(so_far);
        if (turn) planned = turn->of;
        return turn;
    };
    const auto starting = [&planned, show](std::uint32_t launch) {
        if (show) show_launch(launch, planned);
    };
    LaunchesRun run =
        run_launches(arguments, most_launches_of(options), next,
                     copies && options.placements ? copies->copies() : std::span<const PlacedCopy>(),
                     own.routines(), options.texts, starting);
    if (show) clear_progress_line();
    return run;
}

// What the run measured: in this process, or pooled over its launches, with
// how they were planned.
struct RunMeasurement {
    std::optional<Measurement> here;
    std::optional<PooledLaunches> pooled;
    LaunchPlan launch_plan;
};

// The run measured in launches and their rounds pooled; the failure when a launch failed.
std::optional<CommandResult> measure_in_launches(const Options &options, RunFacts &facts,
                                                 const OwnRoutines &own,
                                                 const std::optional<PlacedCopies> &copies,
                                                 const std::vector<LimitVerdict> &limits, bool show,
                                                 RunMeasurement &measured) {
    LaunchesRun run = run_planned_launches(options, launch_arguments(options, own, limits), copies, own, show,
                                           measured.launch_plan);
    if (run.exit_code != 0) return fail(run.exit_code, run.error);
    facts.confined = facts.priority_raised = true;
    for (const LaunchRecord &record : run.records) {
        facts.confined = facts.confined && record.confined;
        facts.priority_raised = facts.priority_raised && record.priority_raised;
    }
    measured.pooled.emplace(pool_launches(std::move(run.records), options.estimator));
    measured.pooled->measurement.limits = limits; // the run's own verdicts, with their reasons
    return std::nullopt;
}

// The processor the rounds ran on, known only once a probe chose it.
std::uint32_t rounds_processor(const RunMeasurement &measured, const RunFacts &facts) {
    const std::optional<PooledLaunches> &pooled = measured.pooled;
    return pooled && !pooled->processors.empty() ? pooled->processors.front() : facts.processor_index;
}

Report report_of(const Options &options, const RunFacts &facts, const RunMeasurement &measured) {
    if (!measured.pooled) return analyse(options, facts, *measured.here);
    Report report = analyse_launches(options, facts, *measured.pooled);
    report.launch_plan = &measured.launch_plan;
    return report;
}

// The table, or the result format sent there in its place, to standard
// output, then the result files put in place; the failure when one is not.
std::optional<CommandResult> write_report(const Options &options, const Report &report,
                                          StagedResults &results) {
    const FileFormat *instead_of_table = format_on_standard_output(options);
    if (!write_all_to_standard_output(instead_of_table ? instead_of_table->write(report)
                                                       : table_text(report)))
        return fail(1, std::string("writing the ") + (instead_of_table ? instead_of_table->name : "table") +
                           " to standard output failed");
    const auto text_of = [&report](const ResultFile &file) {
        return file_format_named(file.name)->write(report);
    };
    if (std::string error; !results.commit(text_of, error)) return fail(1, error);
    return std::nullopt;
}

} // namespace

std::string wrong_results_line(const Measurement &measurement, const std::vector<LabText> &texts) {
    std::string named;
    std::size_t count = 0;
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine)
        for (std::size_t text = 0; text < texts.size(); ++text)
            if (measurement.cells[routine][text].wrong() && count++ < 3)
                named += (named.empty() ? "" : ", ") + std::string(measurement.routines[routine]->name) +
                         " on " + in_quotes_shortened(texts[text].bytes, 40);
    if (count == 0) return "";
    if (count > 3) named += " and " + std::to_string(count - 3) + " more";
    return "WRONG results: " + named + "; the table and result files say so";
}

CommandResult run_command(Options options, bool output_closed, const char *executable) {
    if (const std::string error = choose_processor(options); !error.empty()) return fail(2, error);
    if (launch_options_given(options)) return run_as_launch_of_its_run(options);
    const std::vector<ResultFile> files = result_files_asked(options);
    if (const auto twice = same_file_twice(files)) return fail(2, *twice);
    if (const auto again = standard_output_named_again(options, files)) return fail(2, *again);
    std::vector<std::string> inputs = options.routine_files;
    if (!options.nasm.empty()) inputs.push_back(options.nasm);
    if (const auto replaced = replaced_input(files, inputs)) return fail(2, *replaced);
    if (output_closed) return fail(1, "standard output is closed: the table would be lost");
    // From the start: an interrupt while NASM runs ends it and removes its folder.
    const bool show = platform::standard_error_is_terminal();
    handle_interrupts(show);
    std::optional<OwnRoutines> own;     // loaded and checked before anything is timed or opened
    std::optional<PlacedCopies> copies; // made before any result file is opened
    if (const std::optional<CommandResult> failed = load_own_routines(options, own, copies)) return *failed;
    const std::vector<LimitVerdict> limits =
        check_limit_routines(read_processor_facts(), run_texts(options.texts), options.seed, options.only);
    StagedResults results;
    if (std::string error; !results.prepare(files, error)) return fail(1, error);

    RunFacts facts = processor_facts_of_run(options);
    add_run_context(facts, executable);
    // The count the planner keeps to when fixed.
    options.launches = options.samples > 0 ? std::min(options.launches, options.samples) : options.launches;
    RunMeasurement measured;
    if (options.launches == 1)
        measured.here.emplace(measure_here(options, facts, copies, own->routines(), limits, nullptr,
                                           options.seconds, options.samples, show));
    else if (const std::optional<CommandResult> failed =
                 measure_in_launches(options, facts, *own, copies, limits, show, measured))
        return *failed;
    copies.reset(); // the measurement keeps what the writers need of them
    facts.frequency_scaling = read_frequency_scaling(rounds_processor(measured, facts));

    const Report report = report_of(options, facts, measured);
    if (const std::optional<CommandResult> failed = write_report(options, report, results)) return *failed;
    const std::string wrong = wrong_results_line(report.measurement, options.texts);
    if (!wrong.empty()) return fail(wrong_result_exit_code, wrong);
    return finished();
}
