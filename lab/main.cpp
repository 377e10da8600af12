#include "lab/analysis.h"
#include "lab/measure.h"
#include "lab/options.h"
#include "lab/processor.h"
#include "lab/report.h"
#include "platform/platform.h"

#include <fstream>
#include <optional>
#include <string>

namespace {

void write_error(const std::string &message) {
    std::string line = "hexlab: " + message;
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += "\n";
    platform::write_standard_error(line.data(), static_cast<std::uint32_t>(line.size()));
}

void write_output(const std::string &text) {
    platform::write_standard_output(text.data(), static_cast<std::uint32_t>(text.size()));
}

// Opened before the measurement, so that a path that cannot be written
// costs no run.
bool open_output(const std::string &path, std::optional<std::ofstream> &file) {
    if (path.empty()) return true;
    file.emplace(path, std::ios::binary);
    if (*file) return true;
    write_error("cannot write " + path);
    return false;
}

void show_progress(std::uint32_t done, std::uint32_t rounds) {
    std::string note = "\rround " + std::to_string(done) + " of " + std::to_string(rounds);
    if (done == rounds)
        note.replace(1, std::string::npos, note.size(), ' ').push_back('\r'); // clear the line
    platform::write_standard_error(note.data(), static_cast<std::uint32_t>(note.size()));
}

} // namespace

int main(int argc, char **argv) {
    platform::prepare_process();
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (parsed.exit_code == 0) {
        write_output(parsed.message);
        return 0;
    }
    if (parsed.exit_code > 0) {
        write_error(parsed.message);
        return parsed.exit_code;
    }
    const Options &options = parsed.options;
    std::optional<std::ofstream> csv, json, svg;
    if (!open_output(options.csv_file, csv) || !open_output(options.json_file, json) ||
        !open_output(options.svg_file, svg))
        return 1;

    RunFacts facts;
    facts.processor = read_processor_facts();
    facts.rdtscp_used = options.use_rdtscp && facts.processor.rdtscp;
    facts.processor_index = options.processor;
    facts.confined = platform::confine_to_processor(options.processor);
    platform::sleep_milliseconds(0); // start on the processor it is confined to

    const TextStore store(options.texts);
    const MeasurementPlan plan{options.texts, store,        options.samples,   options.warmup_rounds,
                               options.calls, options.seed, facts.rdtscp_used, options.only};
    facts.priority_raised = platform::set_high_priority();
    const Measurement measurement =
        measure(plan, platform::standard_error_is_terminal() ? Progress(show_progress) : Progress());
    platform::set_normal_priority();

    const Report report{options, facts, measurement, calibrate(measurement),
                        cell_costs(measurement, options.calls)};
    write_output(table_text(report));
    if (csv) write_csv(*csv, report);
    if (json) write_json(*json, report);
    if (svg) write_svg(*svg, report);
    for (auto *file : {&csv, &json, &svg})
        if (*file && !(*file)->flush()) {
            write_error("writing a result file failed");
            return 1;
        }
    return 0;
}
