/*
 * Runs the program from command line to results. A first argument of "compare" hands everything to
 * compare_command(); otherwise the options are parsed, the result files opened, the thread
 * confined, and the routines measured at raised priority. The measurement then passes through
 * calibration, the search for busy rounds and the costs per cell into one Report, from which the
 * table and each result file are written. Errors go to standard error as a single line and end the
 * run with a nonzero code.
 */
#include "lab/analysis.h"
#include "lab/compare_command.h"
#include "lab/measure.h"
#include "lab/options.h"
#include "lab/processor_facts.h"
#include "lab/writers.h"
#include "platform/platform.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

void write_error(const std::string &message) {
    std::string line = "hexlab: " + message;
    // A parser message or path may hold line breaks; turning them into spaces keeps each error on
    // one line.
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += "\n";
    platform::write_standard_error(line.data(), static_cast<std::uint32_t>(line.size()));
}

void write_output(const std::string &text) {
    platform::write_standard_output(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A result file asked for, opened before the measurement so that a path
// that cannot be written costs no run.
struct OutputFile {
    // Points at an entry of file_formats() and is used again after the measurement, so that list
    // must outlive the run.
    const FileFormat *format;
    std::string path;
    std::ofstream stream;
};

bool open_outputs(const Options &options, std::vector<OutputFile> &files) {
    for (const FileFormat &format : file_formats()) {
        const auto path = options.output_files.find(format.name);
        if (path == options.output_files.end()) continue;
        files.push_back({&format, path->second, std::ofstream(path->second, std::ios::binary)});
        if (!files.back().stream) {
            write_error("cannot write " + path->second);
            return false;
        }
    }
    return true;
}

void show_progress(std::uint32_t done, std::uint32_t rounds) {
    std::string note = "\rround " + std::to_string(done) + " of " + std::to_string(rounds);
    // The count passed to replace() is the old length, so the blanks cover the whole note:
    // "\rround 9 of 9" has 13 characters, and 13 blanks hide the 12 visible ones.
    if (done == rounds)
        note.replace(1, std::string::npos, note.size(), ' ').push_back('\r'); // clear the line
    platform::write_standard_error(note.data(), static_cast<std::uint32_t>(note.size()));
}

} // namespace

int main(int argc, char **argv) {
    platform::prepare_process();
    if (argc > 1 && std::string(argv[1]) == "compare") return compare_command(argc, argv);
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (parsed.exit_code == 0) {
        write_output(parsed.message);
        return 0;
    }
    // A negative code is the one that falls through to the measurement.
    if (parsed.exit_code > 0) {
        write_error(parsed.message);
        return parsed.exit_code;
    }
    const Options &options = parsed.options;
    std::vector<OutputFile> files;
    if (!open_outputs(options, files)) return 1;

    RunFacts facts;
    facts.processor = read_processor_facts();
    facts.rdtscp_used = options.use_rdtscp && facts.processor.rdtscp;
    facts.processor_index = options.processor;
    facts.confined = platform::confine_to_processor(options.processor);
    platform::sleep_milliseconds(0); // start on the processor it is confined to

    const TextStore store(options.texts);
    facts.frequency_scaling = read_frequency_scaling(options.processor);
    const MeasurementPlan plan{options.texts,         store,           options.samples,
                               options.warmup_rounds, options.calls,   options.seed,
                               facts.rdtscp_used,     options.seconds, options.sample_microseconds};
    facts.priority_raised = platform::set_high_priority();
    const Measurement measurement =
        measure(plan, platform::standard_error_is_terminal() ? Progress(show_progress) : Progress());
    platform::set_normal_priority();

    // Calibration runs twice: first over the measurement alone, because finding the busy rounds
    // needs ticks per cycle, then with those rounds known, for the report.
    const Busyness busyness = find_busy_rounds(measurement, calibrate(measurement).ticks_per_cycle);
    const auto costs = cell_costs(measurement, busyness.busy, options.estimator);
    const Report report{options, facts,    measurement,      calibrate(measurement, busyness.busy),
                        costs,   busyness, rank_texts(costs)};
    write_output(table_text(report));
    // The table is already out by now, so a failed file does not lose it. The flush brings
    // buffered write errors to light while they can still be reported.
    for (OutputFile &file : files)
        if (!(file.stream << file.format->write(report)) || !file.stream.flush()) {
            write_error("writing a result file failed: " + file.path);
            return 1;
        }
    return 0;
}
