/*
 * Turns the command line into Options with CLI11, checking ranges as it parses. Most options are
 * bound straight to fields of the result, while texts and the two negative flags land in local
 * variables and are worked in after the parse. Nothing is printed here: help and errors come back
 * as a message with an exit code, and the code is left at its default when the run should go on.
 * Complaints about the texts are thrown as CLI11 errors, so they take the same way out as a bad
 * option.
 */
#include "lab/options.h"
#include "lab/writers.h"

#include <CLI/CLI.hpp>

ParsedCommandLine parse_command_line(int argc, const char *const *argv) {
    ParsedCommandLine parsed;
    // A reference into the result, so values CLI11 stores through it are already in place when
    // `parsed` is returned.
    Options &options = parsed.options;
    std::vector<std::string> texts;
    std::vector<std::string> byte_texts;
    bool no_default_texts = false;
    bool no_rdtscp = false;

    CLI::App app{
        "hexlab: times the hex-text contestants with statistics, in core cycles and time-stamp ticks",
        "hexlab"};
    app.add_option("--time", options.seconds, "seconds of kept rounds")
        ->capture_default_str()
        ->check(CLI::Range(0.01, 3600.0));
    app.add_option("--sample-time", options.sample_microseconds,
                   "microseconds one sample should last, for the pilot")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 100000.0));
    app.add_option("--samples", options.samples, "kept rounds, in place of --time")
        ->check(CLI::Range(1u, 100000u));
    app.add_option("--warmup", options.warmup_rounds, "rounds before the kept samples")
        ->capture_default_str()
        ->check(CLI::Range(0u, 1000u));
    app.add_option("--calls", options.calls, "calls per sample, in place of the pilot's choice")
        ->check(CLI::Range(1u, 100000000u));
    const std::map<std::string, Estimator> estimators{{"median", Estimator::median}, {"low", Estimator::low}};
    app.add_option("--estimator", options.estimator, "median (the default), or low: the 10th percentile")
        ->transform(CLI::CheckedTransformer(estimators, CLI::ignore_case).description("median|low"));
    // Without allow_extra_args(false) a list option would swallow the arguments after it; this way
    // each --text takes one value and is repeated for more.
    app.add_option("--text", texts, "also time this text, as characters")->allow_extra_args(false);
    app.add_option("--text-bytes", byte_texts, "also time this text, as hex bytes, e.g. \"31 32 20 33\"")
        ->allow_extra_args(false);
    app.add_flag("--no-default-texts", no_default_texts,
                 "time only the texts given with --text, --text-bytes");
    // The callback runs during app.parse() and holds `format` by reference, so the entries of
    // file_formats() must still exist then.
    for (const FileFormat &format : file_formats())
        app.add_option_function<std::string>(
               std::string("--") + format.name,
               [&options, &format](const std::string &path) { options.output_files[format.name] = path; },
               format.help)
            ->type_name("FILE");
    app.add_option("--seed", options.seed, "seed of the order within each round")->capture_default_str();
    app.add_option("--cpu", options.processor, "processor to confine the thread to")
        ->capture_default_str()
        ->check(CLI::Range(0u, 1023u));
    app.add_flag("--no-rdtscp", no_rdtscp, "close every timed stretch with CPUID then RDTSC");

    try {
        app.parse(argc, argv);
        // Texts keep this order: defaults, then --text, then --text-bytes, whatever their order on
        // the command line.
        if (!no_default_texts) options.texts = default_texts();
        for (const auto &text : texts)
            options.texts.push_back({text, 0});
        for (const auto &hex : byte_texts) {
            const auto bytes = parse_hex_bytes(hex);
            if (!bytes) throw CLI::ValidationError("--text-bytes", "not pairs of hex digits: " + hex);
            options.texts.push_back({*bytes, 0});
        }
        if (options.texts.empty())
            throw CLI::ValidationError("--no-default-texts", "no text left to time; add --text");
    } catch (const CLI::CallForHelp &) {
        // CallForHelp derives from ParseError, so it must be caught first, or a request for help
        // would end as an error with code 2.
        parsed.exit_code = 0;
        parsed.message = app.help();
        return parsed;
    } catch (const CLI::ParseError &error) {
        parsed.exit_code = 2;
        parsed.message = error.what();
        return parsed;
    }
    options.use_rdtscp = !no_rdtscp;
    return parsed;
}
