#include "hexlab/commands/run_command.h"
#include "hexlab/analysis/report.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/commands/result_files.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/placements.h"
#include "hexlab/output/writers.h"
#include "hexlab/system/processor_facts.h"
#include "hexlab/system/processor_set.h"
#include "hexlab/system/run_context.h"
#include "platform/machine.h"
#include "platform/platform.h"

#include <algorithm>
#include <optional>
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

// A processor given with --cpu must be one this process may run on; without
// --cpu, the lowest of those. Empty when it is; else the error line.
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

} // namespace

CommandResult run_command(Options options, bool output_closed, const char *executable) {
    const std::string processor_error = choose_processor(options);
    if (!processor_error.empty()) {
        return fail(2, processor_error);
    }
    const std::vector<ResultFile> files = result_files_asked(options);
    if (const auto twice = same_file_twice(files)) {
        return fail(2, *twice);
    }
    if (output_closed) {
        return fail(1, "standard output is closed: the table would be lost");
    }
    std::optional<PlacedCopies> copies; // made before any result file is opened
    try {
        if (options.placements) copies.emplace(contestant_code());
    } catch (const std::runtime_error &failure) {
        return fail(1, failure.what());
    }
    const bool show = platform::standard_error_is_terminal();
    handle_interrupts(show);
    StagedResults results;
    std::string error;
    if (!results.prepare(files, error)) {
        return fail(1, error);
    }

    RunFacts facts;
    facts.processor = read_processor_facts();
    facts.rdtscp_used = options.use_rdtscp && facts.processor.rdtscp;
    facts.processor_index = options.processor;
    facts.confined = platform::confine_to_processor(options.processor);
    platform::sleep_milliseconds(0); // start on the processor it is confined to
    add_run_context(facts, executable);

    const TextStore store(options.texts);
    facts.frequency_scaling = read_frequency_scaling(options.processor);
    MeasurementPlan plan{options.texts,     store,
                         options.samples,   options.warmup_rounds,
                         options.calls,     options.seed,
                         facts.rdtscp_used, options.only,
                         options.seconds,   options.sample_microseconds};
    if (copies) plan.copies = copies->copies();
    plan.tsc_ticks_per_second = facts.tsc_ticks_per_second;
    facts.priority_raised = platform::set_high_priority();
    const Measurement measurement = measure(plan, show ? Progress(show_progress) : Progress());
    platform::set_normal_priority();
    copies.reset(); // the measurement keeps what the writers need of them

    const Report report = analyse(options, facts, measurement);
    const FileFormat *instead_of_table = format_on_standard_output(options);
    if (!write_all_to_standard_output(instead_of_table ? instead_of_table->write(report)
                                                       : table_text(report))) {
        return fail(1, std::string("writing the ") + (instead_of_table ? instead_of_table->name : "table") +
                           " to standard output failed");
    }
    std::vector<std::string> texts;
    for (const ResultFile &file : files)
        texts.push_back(file_format_named(file.name)->write(report));
    hold_interrupts();
    if (!results.commit(texts, error)) {
        return fail(1, error);
    }
    return finished();
}
