/*
 * Joins the JSON results of several machines into one table and writes it in the forms asked for.
 * CLI11 fills a MergeRequest while it parses; merge_command then reads and merges the inputs,
 * renders the texts and checks the outputs before it touches a file. Writing keeps a fixed order:
 * prepare the files, write standard output, commit. Bad input or a bad set of outputs ends with 2,
 * a failed write with 1.
 */
#include "hexlab/commands/merge_command.h"
#include "hexlab/commands/option_checks.h"
#include "hexlab/commands/options.h"
#include "hexlab/commands/result_files.h"
#include "hexlab/commands/standard_streams.h"
#include "hexlab/results/merged_results.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace {

// A merged result asked for: its option, its path and its writer.
struct MergedOutput {
    const char *name;
    std::string path;
    // Each writer takes the merged table alone, so one loop in merge_command can serve the four
    // forms.
    std::string (*write)(const MergedTable &);
};

} // namespace

// CLI11 keeps references to the fields of request and fills them as it parses, so request must
// outlive that parse.
CLI::App *add_merge_command(CLI::App &hexlab, MergeRequest &request) {
    CLI::App *app = hexlab.add_subcommand(
        "merge", "hexlab merge: joins the JSON results of hexlab runs on several machines "
                 "into one table, a column per machine; the Markdown table goes to "
                 "standard output");
    app->add_option("files", request.paths, "result files written by hexlab --json")
        ->required()
        ->type_name("FILE.json");
    app->add_option("--markdown", request.markdown, "write the table as Markdown (- for standard output)")
        ->check(not_empty("path"))
        ->type_name("FILE");
    app->add_option("--csv", request.csv, "write the table as CSV, a row per routine, text and machine")
        ->check(not_empty("path"))
        ->type_name("FILE");
    app->add_option("--svg", request.svg, "draw each routine's median on one text per machine as SVG")
        ->check(not_empty("path"))
        ->type_name("FILE");
    app->add_option("--html", request.html, "write the table and the chart as one HTML page")
        ->check(not_empty("path"))
        ->type_name("FILE");
    return app;
}

CommandResult merge_command(const MergeRequest &request) {
    const std::vector<MergedOutput> outputs = {{"markdown", request.markdown, merged_markdown},
                                               {"csv", request.csv, merged_csv},
                                               {"svg", request.svg, merged_svg},
                                               {"html", request.html, merged_html}};
    // Adds a bool per output: --csv - with --svg - counts 2 and is refused before any input is
    // read.
    int on_standard_output = 0;
    for (const MergedOutput &output : outputs)
        on_standard_output += output.path == standard_output_path;
    if (on_standard_output > 1) return fail(2, "only one result can go to standard output (-)");

    std::vector<MachineRun> runs;
    for (const std::string &path : request.paths) {
        try {
            runs.push_back(machine_run(read_result_file(path), path));
        } catch (const ResultFileError &error) {
            return fail(2, path + " is not hexlab's JSON: " + error.what());
        }
    }
    const MergedTable table = merge_runs(runs);

    // Every text is made before any file is touched.
    std::vector<ResultFile> files;
    std::vector<std::string> texts;
    // Markdown goes to standard output unless an output names -: --csv - puts the CSV there
    // instead, while --markdown out.md writes the file and still prints the table.
    std::string for_standard_output = merged_markdown(table);
    for (const MergedOutput &output : outputs) {
        if (output.path == standard_output_path)
            for_standard_output = output.write(table);
        else if (!output.path.empty()) {
            // files and texts grow together, so an index means the same result in both; text_of
            // relies on it.
            files.push_back({output.name, output.path});
            texts.push_back(output.write(table));
        }
    }
    if (const auto twice = same_file_twice(files)) return fail(2, *twice);
    // Comes before prepare, so an output that would replace an input ends the command with the
    // files untouched.
    if (const auto replaced = replaced_input(files, request.paths)) return fail(2, *replaced);
    StagedResults results;
    std::string error;
    const auto text_of = [&files, &texts](const ResultFile &file) {
        for (std::size_t index = 0; index < files.size(); ++index)
            if (files[index].path == file.path) return texts[index];
        return std::string();
    };
    // Put in place only once standard output took its part, so that a
    // failure there leaves the files as they were.
    if (!results.prepare(files, error)) return fail(1, error);
    if (!write_all_to_standard_output(for_standard_output))
        return fail(1, "writing to standard output failed");
    if (!results.commit(text_of, error)) return fail(1, error);
    return finished();
}
