/*
 * Turns the command line into a ParsedCommandLine: the command chosen, its options, and an exit
 * code with a message when the program has only to print and end. The add_ functions bind options
 * to fields by reference, and CLI11 fills those while it parses. What depends on several options
 * at once waits in RawRunArguments or is checked afterwards by finish_run_options, which runs for
 * a run alone. Errors of both stages are CLI::ParseError, so parse_command_line handles them in
 * one place and gives them code 2.
 */
#include "hexlab/commands/options.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/option_checks.h"
#include "hexlab/output/report_format.h"
#include "hexlab/output/writers.h"
#include "reference/hex_text.h"

#include "hexlab/commands/own_routine_options.h"
#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/sampling.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

// A whole-number option read as decimal only: CLI11's own reading takes
// "010" as octal and an empty value as 0.
CLI::Option *add_number(CLI::App &app, const std::string &name, std::uint32_t &value, std::uint32_t lowest,
                        std::uint32_t highest, const std::string &help, bool *given = nullptr) {
    // Runs later, during the parse, so it copies the name and the bounds and keeps a reference
    // only to value, which must still exist then.
    const auto read = [name, &value, lowest, highest, given](const std::string &text) {
        const auto number = parse_decimal(text);
        if (!number) throw CLI::ValidationError(name, "not a decimal number: \"" + text + "\"");
        if (*number < lowest || *number > highest)
            throw CLI::ValidationError(name, text + " is not in " + std::to_string(lowest) + " to " +
                                                 std::to_string(highest));
        // Set only after both checks, so a refused number leaves value and the given flag as they
        // were.
        value = *number;
        if (given) *given = true;
    };
    // The default shown in the help is value as it stands at registration. Callers whose default
    // only means "not given" blank it with default_str("").
    return app.add_option_function<std::string>(name, read, help)
        ->type_name("N")
        ->default_str(std::to_string(value));
}

// A time option read as a plain decimal number, within [lowest, highest]:
// CLI11's own reading also takes "nan", which no range check refuses.
CLI::Option *add_duration(CLI::App &app, const std::string &name, double &value, double lowest,
                          double highest, const std::string &unit, const std::string &help) {
    const auto read = [name, &value, lowest, highest](const std::string &text) {
        const auto number = parse_decimal_fraction(text);
        if (!number) throw CLI::ValidationError(name, "not a decimal number: \"" + text + "\"");
        // Both bounds are allowed: --time takes 0.01 and 3600, and refuses 0.009.
        if (*number < lowest || *number > highest)
            throw CLI::ValidationError(name, text + " is not in " + formatted("%g", lowest) + " to " +
                                                 formatted("%g", highest));
        value = *number;
    };
    return app.add_option_function<std::string>(name, read, help)
        ->type_name(unit)
        ->default_str(formatted("%g", value));
}

// An option that takes one of a few names, and nothing else: CLI11's own
// mapping also takes the values the names stand for ("0", "1").
template <typename Value>
CLI::Option *add_choice(CLI::App &app, const std::string &name, Value &value,
                        const std::vector<std::pair<std::string, Value>> &choices, const std::string &help) {
    // Becomes both the type shown in the help and the end of the error line: "built|drawn" for
    // --code-at.
    std::string names;
    for (const auto &choice : choices)
        names += (names.empty() ? "" : "|") + choice.first;
    // Copies choices, as callers pass a temporary list that is gone before the parse runs this.
    const auto read = [name, &value, choices, names](const std::string &text) {
        // The whole word must match, case included: "Built" or "bui" is refused.
        for (const auto &[choice, meaning] : choices)
            if (text == choice) {
                value = meaning;
                return;
            }
        throw CLI::ValidationError(name, "\"" + text + "\" is not one of " + names);
    };
    // No default is registered here, so the help text of each choice names it itself.
    return app.add_option_function<std::string>(name, read, help)->type_name(names);
}

bool is_lab_routine(const std::string &name) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (name == lab_routines[row].name) return true;
    return false;
}

// Copies are made of the roster's contestants, whose code size is known;
// the baselines are compiler-built and have none.
bool is_contestant(const std::string &name) {
    // code.routine is a row of lab_routines, and the comparison goes by that row's name.
    for (const CodeToPlace &code : contestant_code())
        if (name == lab_routines[code.routine].name) return true;
    return false;
}

// The most samples a round of these options takes, in sample_units: every
// routine chosen (the lab's and one's own), its copies and the null routine
// twice on every text, and the two probes.
std::uint64_t units_per_round(const Options &options) {
    // Worked example: 3 lab rows timed, one routine file in both modes and no placements give 3 +
    // 2 = 5 routines, so each text costs (5 + 2) times its sample_units, and the round 2 more for
    // the probes.
    std::uint64_t routines = 0, copies = 0;
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const std::string name = lab_routines[row].name;
        // A row the mode does not time costs nothing, even when --only names it.
        if (!mode_times(options.mode, name)) continue;
        // --only is compared with routine_of_row(name), not with the row's own name. An empty
        // --only keeps the rows of the mode.
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), routine_of_row(name)) == options.only.end())
            continue;
        ++routines;
        if (options.placements && is_contestant(name)) copies += placements().size();
    }
    // A routine of one's own: a row in each mode timed, and its copies.
    const std::uint64_t own = options.routine_files.size();
    routines += own * (options.mode == TimingMode::both ? 2 : 1);
    // Copies of one's own routines count once per file, not once per mode as the rows above do.
    if (options.placements) copies += own * placements().size();
    std::uint64_t units = 2;
    for (const LabText &text : options.texts)
        units += (routines + copies + 2) * sample_units(text.bytes.size());
    return units;
}

// What the command line gives that becomes an option only once checked.
struct RawRunArguments {
    // Kept as typed, because the list of texts can be put together only when the whole command
    // line is known: --no-default-texts may come after --text.
    std::vector<std::string> texts;
    std::vector<std::string> byte_texts;
    bool no_default_texts = false;
    bool no_rdtscp = false;
    // When not empty, parse_command_line answers with a template and starts no run.
    std::string template_family;
};

// How long a run goes on, and how its samples are taken and summed up.
void add_sampling_options(CLI::App &app, Options &options) {
    add_duration(app, "--time", options.seconds, 0.01, 3600, "SECONDS", "seconds of kept rounds");
    add_duration(app, "--sample-time", options.sample_microseconds, 1, 100000, "US",
                 "microseconds the timed pass of one sample should last");
    // A given count is at least 1, so check_run_size can take any samples above 0 as given.
    add_number(app, "--samples", options.samples, 1, 100000, "kept rounds, in place of --time")
        ->default_str("");
    add_number(app, "--warmup", options.warmup_rounds, 0, 1000, "rounds before the kept samples");
    add_number(app, "--calls", options.calls, 1, 100000000,
               "calls per sample, in place of the pilot's choice")
        ->default_str("");
    // Built from the estimators list, so that list alone decides which names the option takes.
    std::vector<std::pair<std::string, Estimator>> estimator_choices;
    for (Estimator estimator : estimators)
        estimator_choices.push_back({std::string(estimator_name(estimator)), estimator});
    add_choice<Estimator>(app, "--estimator", options.estimator, estimator_choices,
                          "median (the default), or low: the 10th percentile");
}

void add_text_options(CLI::App &app, RawRunArguments &raw) {
    // CLI11 lets a vector option swallow the words that follow it. With extra arguments off each
    // --text takes one value, so in "--text 12 run" the word run stays a command; more texts need
    // the option again.
    app.add_option("--text", raw.texts, "also time this text, as characters")->allow_extra_args(false);
    app.add_option("--text-bytes", raw.byte_texts, "also time this text, as hex bytes, e.g. \"31 32 20 33\"")
        ->allow_extra_args(false);
    app.add_flag("--no-default-texts", raw.no_default_texts,
                 "time only the texts given with --text, --text-bytes");
}

void add_result_file_options(CLI::App &app, Options &options) {
    // The callback keeps a reference to format, so file_formats() must hand out entries that last
    // until the parse. An option given stores its path under the format's name, and one left out
    // adds no entry.
    for (const FileFormat &format : file_formats())
        app.add_option_function<std::string>(
               std::string("--") + format.name,
               [&options, &format](const std::string &path) { options.output_files[format.name] = path; },
               format.help)
            ->check(not_empty("path"))
            ->type_name("FILE");
}

// Where and what the run times: order, processor, timing instructions,
// routines, placed copies, launches.
void add_run_options(CLI::App &app, Options &options, RawRunArguments &raw) {
    add_number(app, "--seed", options.seed, 0, UINT32_MAX, "seed of the order within each round");
    // Processor 0 is a valid choice, so the number alone cannot tell whether the option was given;
    // processor_given does.
    add_number(app, "--cpu", options.processor, 0, 1023,
               "processor to confine every launch to (default: each launch probes the processors allowed and "
               "takes the quietest)",
               &options.processor_given)
        ->default_str("");
    app.add_flag("--no-rdtscp", raw.no_rdtscp, "close every timed stretch with CPUID then RDTSC");
    // One word holds the whole list, split at the commas: "v_htodw,cpp_loop" gives two names, and
    // the word after it is not taken as a third.
    app.add_option("--only", options.only, "time only these routines, e.g. v_htodw,cpp_loop")
        ->type_name("NAME,...")
        ->delimiter(',')
        ->allow_extra_args(false);
    app.add_flag("--placements", options.placements,
                 "also time copies of each contestant at several code addresses");
    add_choice<CodeAt>(app, "--code-at", options.code_at,
                       {{"built", CodeAt::built}, {"drawn", CodeAt::drawn}},
                       "time each contestant where the linker put it (built, the default) or at a copy "
                       "whose offset in its 64-byte line is drawn per round (drawn)");
    // launches_given separates a typed --launches 1 from a count left to planning; check_run_size
    // needs the difference.
    add_number(app, "--launches", options.launches, 1, most_launches,
               "fresh processes to measure in, sharing --time (1: in this one; default: planned from a "
               "pilot of 3)",
               &options.launches_given)
        ->default_str("");
    // The lowest value is above 0, so a precision above 0 can stand for "given" in check_run_size.
    add_duration(app, "--precision", options.precision_percent, 0.001, 100, "PERCENT",
                 "go on launching until every interval on the first text is within PERCENT of its figure")
        ->default_str("");
    add_duration(app, "--time-cap", options.time_cap_seconds, 1, 86400, "SECONDS",
                 "the longest a run with --precision goes on");
    add_number(app, "--reruns", options.reruns, 0, most_reruns,
               "launches the host slowed (their core shared) to run again, at most");
    // An empty group hides the option from the help. run_launches passes it with six decimals, and
    // the lowest value here is the smallest such number above 0.
    add_duration(app, "--launch-time", options.launch_seconds, 0.000001, 3600, "", "")->group("");
}

// How a launch learns its part; not for users.
void add_launch_options(CLI::App &app, Options &options) {
    // run_launches appends these to the user's arguments: the hand-back file, the number and the
    // total for each launch, the file with the first launch's calls from the second start on.
    app.add_option("--launch-hand-back", options.launch_hand_back)->group("");
    app.add_option("--launch-calls-from", options.launch_calls_from)->group("");
    // Counted from 0, as run_launches passes it, though its messages count from 1: number 0 is
    // "launch 1".
    add_number(app, "--launch-number", options.launch_number, 0, 99, "")->group("");
    add_number(app, "--launch-of", options.launch_of, 1, most_launches, "")->group("");
    app.add_option("--launch-checks", options.launch_checks)
        ->delimiter(',')
        ->allow_extra_args(false)
        ->group("");
    app.add_option("--launch-limit-checks", options.launch_limit_checks)
        ->delimiter(',')
        ->allow_extra_args(false)
        ->group("");
    // Unlike the options above it, this one has no empty group, so users see it in the help.
    add_choice<TimingMode>(app, "--mode", options.mode,
                           {{"throughput", TimingMode::throughput},
                            {"latency", TimingMode::latency},
                            {"both", TimingMode::both}},
                           "time calls independent of each other (throughput, the default), each waiting for "
                           "the one before (latency), or both");
}

void add_figure_options(CLI::App &app, Options &options) {
    // Taking placements here is not enough: check_routines_named refuses it without --placements.
    add_choice<RankBy>(app, "--rank-by", options.rank_by,
                       {{"built", RankBy::built}, {"placements", RankBy::placements}},
                       "rank by the median as built (the default) or the median over the placements");
    app.add_option("--relative-to", options.relative_to,
                   "also give every routine's per-round ratio to routine NAME, with its interval")
        ->check(not_empty("name"))
        ->type_name("NAME");
}

// The commands beside a run.
struct Subcommands {
    // Both pointers belong to the CLI::App they were added to and are valid only while it exists.
    CLI::App *compare;
    CLI::App *merge;

    // Meaningful once parsing has begun. `hexlab run` and a bare `hexlab` both end at the last
    // line.
    Command chosen() const {
        if (compare->parsed()) return Command::compare;
        if (merge->parsed()) return Command::merge;
        return Command::run;
    }
};

// The run's options belong to the run alone: `hexlab run` hands them back
// to hexlab's own, while compare and merge refuse them.
Subcommands add_subcommands(CLI::App &app, ParsedCommandLine &parsed) {
    // Options that run does not know fall through to hexlab: `hexlab run --time 5` sets
    // options.seconds. The --launch-* options that run_launches appends after the user's "run"
    // arrive the same way.
    app.add_subcommand("run", "time the contestants: what hexlab does when no command is named")
        ->fallthrough();
    const Subcommands commands{add_compare_command(app, parsed.compare),
                               add_merge_command(app, parsed.merge)};
    // Goes over the options registered so far, so one added to app after this call would not be
    // refused beside compare and merge. The help option is left out so that it still works with
    // them.
    for (CLI::Option *option : app.get_options())
        if (option != app.get_help_ptr()) {
            commands.compare->excludes(option);
            commands.merge->excludes(option);
        }
    // None or one: no command at all means run.
    app.require_subcommand(0, 1);
    return commands;
}

// The default texts unless refused, then those given as characters, then
// those given as hex bytes.
void take_texts(const RawRunArguments &raw, Options &options) {
    // Assigns rather than appends, so it has to come before the texts given by the user.
    if (!raw.no_default_texts) options.texts = default_texts();
    for (const auto &text : raw.texts)
        options.texts.push_back({text, 0});
    for (const auto &hex : raw.byte_texts) {
        // "31 32 20 33" becomes the four bytes of "12 3"; anything that is not pairs of hex digits
        // ends the parse with an error.
        const auto bytes = parse_hex_bytes(hex);
        if (!bytes) throw CLI::ValidationError("--text-bytes", "not pairs of hex digits: " + hex);
        options.texts.push_back({*bytes, 0});
    }
}

// Knows the lab's routines only; check_routines_named does not ask it when routine files are
// given.
bool is_timed(const Options &options, const std::string &name) {
    return is_lab_routine(name) &&
           (options.only.empty() ||
            std::find(options.only.begin(), options.only.end(), name) != options.only.end());
}

// The routines named by --only, --relative-to and implied by --placements
// and --rank-by are there to time.
void check_routines_named(const Options &options) {
    // With a routine file given, an unknown name passes here, as it may be the name of a routine
    // in that file.
    for (const auto &name : options.only)
        if (!is_lab_routine(name) && options.routine_files.empty())
            throw CLI::ValidationError("--only", "no routine called " + name);
    // A routine of one's own is known by name only once its file is read.
    if (!options.relative_to.empty() && options.routine_files.empty() &&
        !is_timed(options, options.relative_to))
        throw CLI::ValidationError("--relative-to", "no routine called " + options.relative_to + " is timed");
    // One contestant among the names is enough. An empty --only passes, since it narrows nothing.
    if (options.placements && !options.only.empty() && options.routine_files.empty() &&
        std::none_of(options.only.begin(), options.only.end(), is_contestant))
        throw CLI::ValidationError("--placements", "copies are made of contestants, and --only names none");
    if (options.rank_by == RankBy::placements && !options.placements)
        throw CLI::ValidationError("--rank-by", "placements needs --placements");
}

// At least one text, --precision where it can be met, no text too long, and
// no more samples than a run keeps.
void check_run_size(const Options &options) {
    // Reached with --no-default-texts and neither --text nor --text-bytes.
    if (options.texts.empty())
        throw CLI::ValidationError("--no-default-texts", "no text left to time; add --text");
    // Only a 1 that was typed is refused; without --launches the number is planned.
    if (options.precision_percent > 0 && options.launches_given && options.launches == 1)
        throw CLI::ValidationError("--precision", "needs launches, and --launches 1 measures in one process");
    if (options.precision_percent > 0 && options.samples > 0)
        throw CLI::ValidationError("--precision", "goes on by time, and --samples fixes the rounds");
    // options.texts holds the default, character and hex texts by now, so one limit covers them
    // all.
    for (const LabText &text : options.texts)
        if (text.bytes.size() > longest_text)
            throw CLI::ValidationError("--text", "a text of " + std::to_string(text.bytes.size()) +
                                                     " bytes; the longest is " +
                                                     std::to_string(longest_text));
    // The limit depends on the routines, copies and texts chosen: if it comes to 5000, --samples
    // 5000 passes and 5001 is refused. Without --samples there is nothing to compare.
    const std::uint32_t rounds_allowed = most_rounds(units_per_round(options));
    if (options.samples > rounds_allowed)
        throw CLI::ValidationError("--samples", std::to_string(options.samples) +
                                                    " rounds of these routines and texts would keep more "
                                                    "than " +
                                                    std::to_string(most_samples) + " samples; at most " +
                                                    std::to_string(rounds_allowed));
}

// The first path of - is remembered and a second one is refused, with both options named in the
// error. Paths to real files are not compared here.
void check_one_on_standard_output(const Options &options) {
    std::string on_standard_output;
    for (const auto &[name, path] : options.output_files) {
        if (path != standard_output_path) continue;
        if (!on_standard_output.empty())
            throw CLI::ValidationError("--" + name,
                                       "--" + on_standard_output + " already writes to standard output (-)");
        on_standard_output = name;
    }
}

// A run's options once CLI11 has read them: the texts taken, the rest
// checked against each other.
void finish_run_options(const RawRunArguments &raw, Options &options) {
    // Must come first, as check_run_size counts and measures the texts it puts in options.
    take_texts(raw, options);
    check_routines_named(options);
    check_run_size(options);
    check_one_on_standard_output(options);
    // The flag is negative and the option positive: --no-rdtscp given makes use_rdtscp false.
    options.use_rdtscp = !raw.no_rdtscp;
}

} // namespace

// A run is called plain "hexlab" whether or not the word run was typed.
std::string command_name(Command command) {
    switch (command) {
    case Command::compare:
        return "hexlab compare";
    case Command::merge:
        return "hexlab merge";
    case Command::run:
        break;
    }
    return "hexlab";
}

// When the program should only print and end, exit_code and message are set: 0 for help or a
// template, 2 for a command line it refuses. For a command that is to go on, both stay as
// constructed.
ParsedCommandLine parse_command_line(int argc, const char *const *argv) {
    ParsedCommandLine parsed;
    Options &options = parsed.options;
    RawRunArguments raw;
    CLI::App app{
        "hexlab: times the hex-text contestants with statistics, in core cycles and time-stamp ticks",
        "hexlab"};
    add_sampling_options(app, options);
    add_text_options(app, raw);
    add_result_file_options(app, options);
    add_run_options(app, options, raw);
    add_launch_options(app, options);
    add_figure_options(app, options);
    add_own_routine_options(app, options, raw.template_family);
    // Comes after the add_ calls above, because it reads the list of options they registered.
    const Subcommands commands = add_subcommands(app, parsed);

    // Kept as typed, without the program name, which is the form run_launches takes its arguments
    // in.
    for (int argument = 1; argument < argc; ++argument)
        options.arguments.push_back(argv[argument]);
    try {
        app.parse(argc, argv);
        parsed.command = commands.chosen();
        // compare and merge leave here, so the checks on texts, routines and sizes never touch
        // them.
        if (parsed.command != Command::run) return parsed;
        // Answered before finish_run_options, so a template can be had even with options a run
        // would refuse.
        if (!raw.template_family.empty()) {
            parsed.exit_code = 0;
            parsed.message = routine_template(raw.template_family);
            return parsed;
        }
        // Stays inside the try: its ValidationError is a ParseError too, and ends in the last
        // handler with code 2.
        finish_run_options(raw, options);
    } catch (const CLI::CallForHelp &) {
        // CallForHelp derives from ParseError, so this handler must stand before the one below, or
        // asking for help would end with 2.
        parsed.command = commands.chosen();
        parsed.exit_code = 0;
        // A run's help is hexlab's own, also when asked for as `hexlab run --help`.
        parsed.message = parsed.command == Command::run
                             ? app.get_formatter()->make_help(&app, "hexlab", CLI::AppFormatMode::Normal)
                             : app.help();
        return parsed;
    } catch (const CLI::ParseError &error) {
        parsed.command = commands.chosen();
        parsed.exit_code = 2;
        parsed.message = error.what();
    }
    return parsed;
}
