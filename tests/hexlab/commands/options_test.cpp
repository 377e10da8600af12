/*
 * Hands command lines to parse_command_line and checks the ParsedCommandLine that comes back. An
 * exit code of -1 means the line was accepted and its options can be read, 0 means help was asked
 * for and stands in the message, and 2 means the line was refused with a message of one line. Most
 * tests go through parse, which puts the program's name in front, and many walk a table of
 * argument lists under SCOPED_TRACE so that a failure shows its row. The tests of the sample limit
 * read the limit out of the refusal itself and so keep no copy of its value.
 */
#include "hexlab/analysis/analysis.h"
#include "hexlab/commands/options.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/plan.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

// Takes the list by value, so the program's name can go in as argv[0] without changing the
// caller's table row. The strings are not copied: whatever the pointers refer to must outlive the
// call. No null pointer follows the last argument, so the parser has the count alone to go by.
ParsedCommandLine parse(std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "hexlab");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Options, DefaultsAndGoodValues) {
    const auto plain = parse({});
    ASSERT_EQ(plain.exit_code, -1) << plain.message;
    EXPECT_EQ(plain.options.samples, 0u); // rounds go by time
    EXPECT_EQ(plain.options.calls, 0u);   // calls come from the pilot
    EXPECT_DOUBLE_EQ(plain.options.seconds, 5);
    EXPECT_EQ(plain.options.estimator, Estimator::median);
    EXPECT_EQ(plain.options.texts.size(), 9u);
    EXPECT_EQ(plain.options.texts[0].bytes, "ABCDEF01");
    EXPECT_TRUE(plain.options.use_rdtscp);
    EXPECT_TRUE(plain.options.output_files.empty());

    // --text and --text-bytes are mixed on purpose: their texts must keep the order of the command
    // line and follow the nine defaults, which puts them at 9, 10 and 11 of 12. An empty --text is
    // a text of its own, while an empty --text-bytes is refused further down.
    const auto given = parse({"--samples",
                              "5",
                              "--warmup",
                              "0",
                              "--calls",
                              "100",
                              "--text",
                              "12 34",
                              "--text-bytes",
                              "31 32 00 33",
                              "--text",
                              "",
                              "--csv",
                              "a.csv",
                              "--json",
                              "b.json",
                              "--svg",
                              "c.svg",
                              "--seed",
                              "7",
                              "--cpu",
                              "3",
                              "--no-rdtscp",
                              "--time",
                              "2.5",
                              "--estimator",
                              "low",
                              "--sample-time",
                              "30"});
    ASSERT_EQ(given.exit_code, -1) << given.message;
    const Options &options = given.options;
    EXPECT_EQ(options.samples, 5u);
    EXPECT_EQ(options.warmup_rounds, 0u);
    EXPECT_EQ(options.calls, 100u);
    ASSERT_EQ(options.texts.size(), 12u);
    EXPECT_EQ(options.texts[9].bytes, "12 34");
    EXPECT_EQ(options.texts[10].bytes, "");
    // The bytes 31 32 00 33 are '1', '2', a zero byte and '3'. The literal is split because "\03"
    // would be read as one octal escape, and the length 4 is given because a string built from the
    // pointer alone would end at the zero byte.
    EXPECT_EQ(options.texts[11].bytes, std::string("12\0"
                                                   "3",
                                                   4));
    // The map is keyed by the option's name without its dashes and holds only the formats asked
    // for.
    EXPECT_EQ(options.output_files,
              (std::map<std::string, std::string>{{"csv", "a.csv"}, {"json", "b.json"}, {"svg", "c.svg"}}));
    EXPECT_EQ(options.seed, 7u);
    EXPECT_EQ(options.processor, 3u);
    EXPECT_FALSE(options.use_rdtscp);
    EXPECT_DOUBLE_EQ(options.seconds, 2.5);
    EXPECT_EQ(options.estimator, Estimator::low);
    EXPECT_DOUBLE_EQ(options.sample_microseconds, 30);

    // Decimal, whatever CLI11 would make of a leading zero.
    const auto zeros = parse({"--samples", "010", "--seed", "0100", "--cpu", "09"});
    ASSERT_EQ(zeros.exit_code, -1) << zeros.message;
    // Read as octal, 010 would be 8, 0100 would be 64 and 09 would be no number at all, so each of
    // the three values would show a wrong base.
    EXPECT_EQ(zeros.options.samples, 10u);
    EXPECT_EQ(zeros.options.seed, 100u);
    EXPECT_EQ(zeros.options.processor, 9u);
    EXPECT_TRUE(zeros.options.processor_given);
    // The flag tells a processor that was asked for from one that was not, which the number alone
    // cannot do.
    EXPECT_FALSE(plain.options.processor_given);

    EXPECT_TRUE(plain.options.only.empty());
    // Commas within one --only and a repeated --only add to the same list, in the order given.
    const auto chosen = parse({"--only", "cpp_loop,v_htodw", "--only", "cpp_from_chars"});
    ASSERT_EQ(chosen.exit_code, -1) << chosen.message;
    EXPECT_EQ(chosen.options.only, (std::vector<std::string>{"cpp_loop", "v_htodw", "cpp_from_chars"}));

    // Without the defaults only the given text is left, so it stands at index 0. The bytes may be
    // parted by commas as well as by spaces: 41 and 42 are A and B.
    const auto only_given = parse({"--no-default-texts", "--text-bytes", "41,42"});
    ASSERT_EQ(only_given.exit_code, -1) << only_given.message;
    ASSERT_EQ(only_given.options.texts.size(), 1u);
    EXPECT_EQ(only_given.options.texts[0].bytes, "AB");

    const auto help = parse({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.message.find("--samples"), std::string::npos);
}

// A run when no command is named; each command takes its own options only.
TEST(Options, CommandsAndWhoseOptionsTheyTake) {
    // The command is expected in refused rows too. Where two are named it is the first, so "run
    // compare" is a faulty run and "compare ... merge" a faulty compare; an option of run's before
    // compare still leaves the command compare.
    const struct {
        std::vector<const char *> arguments;
        Command command;
        int exit_code;
        const char *in_message; // for help and errors
    } cases[] = {
        {{}, Command::run, -1, ""},
        {{"run"}, Command::run, -1, ""},
        {{"run", "--samples", "5"}, Command::run, -1, ""},
        {{"--text", "compare"}, Command::run, -1, ""}, // a text, not the command
        {{"compare", "a.json", "b.json", "--fail-above", "2"}, Command::compare, -1, ""},
        {{"merge", "a.json", "b.json", "--csv", "m.csv"}, Command::merge, -1, ""},
        {{"--help"}, Command::run, 0, "--samples"},
        {{"run", "--help"}, Command::run, 0, "--samples"},
        {{"compare", "--help"}, Command::compare, 0, "--fail-above"},
        {{"merge", "--help"}, Command::merge, 0, "FILE.json"},
        {{"run", "--samples", "0"}, Command::run, 2, "--samples"},
        {{"--samples", "5", "compare", "a.json", "b.json"}, Command::compare, 2, "--samples"},
        {{"compare", "a.json", "b.json", "--samples", "5"}, Command::compare, 2, "--samples"},
        {{"merge", "a.json", "--placements"}, Command::merge, 2, "--placements"},
        {{"compare", "a.json", "b.json", "merge", "c.json"}, Command::compare, 2, "merge"},
        {{"run", "compare", "a.json", "b.json"}, Command::run, 2, "compare"},
        {{"compare", "a.json"}, Command::compare, 2, "NEW"},
        {{"compare"}, Command::compare, 2, "OLD"},
        {{"compare", "--old", "a.json", "--old", "b.json"}, Command::compare, 2, "--new"},
        {{"compare", "--new", "a.json"}, Command::compare, 2, "--old"},
        {{"compare", "a.json", "b.json", "--old", "c.json"}, Command::compare, 2, "not both"},
    };
    for (const auto &c : cases) {
        const ParsedCommandLine parsed = parse(c.arguments);
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + ": " + parsed.message);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.exit_code, c.exit_code);
        // An empty in_message is found at position 0 of any string, so the accepted rows pass here
        // whatever their message.
        EXPECT_NE(parsed.message.find(c.in_message), std::string::npos);
        // Help may take many lines; only a refusal has to fit on one.
        if (c.exit_code == 2) {
            EXPECT_EQ(parsed.message.find('\n'), std::string::npos);
        }
    }
    // Two bare paths are one old and one new file, in that order. With --old and --new each side
    // collects a list instead, and the two may alternate: each list keeps its own order.
    const ParsedCommandLine compare = parse({"compare", "old.json", "new.json", "--fail-above", "2.5"});
    EXPECT_EQ(compare.compare.old_paths, std::vector<std::string>{"old.json"});
    EXPECT_EQ(compare.compare.new_paths, std::vector<std::string>{"new.json"});
    const ParsedCommandLine runs =
        parse({"compare", "--old", "o1.json", "--new", "n1.json", "--old", "o2.json", "--new", "n2.json"});
    EXPECT_EQ(runs.exit_code, compare.exit_code) << runs.message;
    EXPECT_EQ(runs.compare.old_paths, (std::vector<std::string>{"o1.json", "o2.json"}));
    EXPECT_EQ(runs.compare.new_paths, (std::vector<std::string>{"n1.json", "n2.json"}));
    EXPECT_EQ(compare.compare.fail_above, std::optional<double>(2.5));
    const ParsedCommandLine merge = parse({"merge", "a.json", "b.json", "--svg", "m.svg"});
    EXPECT_EQ(merge.merge.paths, (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(merge.merge.svg, "m.svg");
    EXPECT_EQ(parse({"run", "--samples", "7"}).options.samples, 7u);
}

TEST(Options, BadOptionsAndValuesGiveOneLineAndCodeTwo) {
    // One character more than longest_text allows. The table below keeps only a pointer into this
    // string, so it has to live as long as the table does.
    const std::string longest_text_and_one(longest_text + 1, '1');
    // Besides values out of range, the rows cover spellings a lenient number parser would take,
    // such as 0x10, +5 and 1e3, and values that are missing or empty. --no-default-texts is
    // refused here because it stands alone and leaves no text; with --text-bytes beside it the
    // first test has it accepted.
    const std::vector<std::vector<const char *>> bad = {
        {"--samples", "0"},
        {"--samples", "x"},
        {"--samples", "-1"},
        {"--calls", "0"},
        {"--warmup", "1.5"},
        {"--cpu", "5000"},
        {"--bogus"},
        {"stray"},
        {"--samples"},
        {"--csv"},
        {"--text-bytes", "4"},
        {"--text-bytes", "zz"},
        {"--text-bytes", ""},
        {"--no-default-texts"},
        {"--seed", "99999999999"},
        {"--text", "a", "b"},
        {"--samples", "0x10"},
        {"--samples", "+5"},
        {"--calls", "1e3"},
        {"--samples", ""},
        {"--seed", ""},
        {"--cpu", ""},
        {"--csv", ""},
        {"--json", ""},

        {"--only", "nope"},
        {"--only", "v_htodw,nope"},
        {"--only", ""},
        {"--only"},
        {"--time", "0"},
        {"--time", "soon"},
        {"--estimator", "mean"},
        {"--estimator", "0"},
        {"--sample-time", "0"},
        {"--placements", "--only", "cpp_loop,cpp_from_chars"}, // baselines have no copies
        // Beyond what a run may keep: more samples in all, a longer text.
        {"--samples", "9091"},
        {"--placements", "--samples", "3000"}, // the copies count too
        {"--text", longest_text_and_one.c_str()},
    };
    for (const auto &arguments : bad) {
        const auto parsed = parse(arguments);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(parsed.exit_code, 2);
        EXPECT_FALSE(parsed.message.empty());
        // A line break anywhere counts, one at the very end too.
        EXPECT_EQ(parsed.message.find('\n'), std::string::npos) << parsed.message;
    }
}

TEST(PlacementOptions, PlacementsAndRankBy) {
    // Ranking by placements needs --placements on the same line, while built is the default and
    // may be named without it.
    const struct {
        std::vector<const char *> arguments;
        int exit_code;
        bool placements;
        RankBy rank_by;
    } cases[] = {
        {{}, -1, false, RankBy::built},
        {{"--placements"}, -1, true, RankBy::built},
        {{"--placements", "--rank-by", "placements"}, -1, true, RankBy::placements},
        {{"--rank-by", "built"}, -1, false, RankBy::built},
        {{"--rank-by", "placements"}, 2, false, RankBy::built}, // nothing to rank by
        {{"--placements", "--rank-by", "fastest"}, 2, false, RankBy::built},
        {{"--placements", "--rank-by", "1"}, 2, false, RankBy::built}, // the name, not its value
        {{"--placements", "--rank-by"}, 2, false, RankBy::built},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ParsedCommandLine parsed = parse(c.arguments);
        EXPECT_EQ(parsed.exit_code, c.exit_code) << parsed.message;
        // A refused line is held only to its code and its one-line message; the placements and
        // rank_by of such rows are fillers that nothing compares.
        if (parsed.exit_code == -1) {
            EXPECT_EQ(parsed.options.placements, c.placements);
            EXPECT_EQ(parsed.options.rank_by, c.rank_by);
        } else {
            EXPECT_EQ(parsed.message.find('\n'), std::string::npos);
        }
    }
}

TEST(ResultFiles, OnlyOneMayGoToStandardOutput) {
    // The argument array is written out here, so the count of 5 passed below has to match its
    // length, the program's name included.
    const char *one[] = {"hexlab", "--markdown", "-", "--csv", "run.csv"};
    const ParsedCommandLine accepted = parse_command_line(5, one);
    EXPECT_EQ(accepted.exit_code, -1) << accepted.message;
    EXPECT_EQ(accepted.options.output_files.at("markdown"), "-");
    // The two dashes belong to different formats, so the check has to look across all output files
    // and not at one option's value.
    const char *two[] = {"hexlab", "--markdown", "-", "--gbench-json", "-"};
    const ParsedCommandLine refused = parse_command_line(5, two);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.message.find("standard output"), std::string::npos) << refused.message;
}

// The sample limit at its edge: as many rounds as keep at most the limit's
// samples are taken, one more is refused, for one routine on one text and
// for the default set alike.
TEST(Options, SamplesUpToTheLimitAndNotOneMore) {
    // 100000 rounds must be too many for both cases, or there is no refusal to read the limit
    // from. Forty texts give the single routine enough samples for that; the empty list below
    // stands for the default set.
    std::vector<const char *> many_texts{"--only", "p_htodw", "--no-default-texts"};
    for (int text = 0; text < 40; ++text)
        many_texts.insert(many_texts.end(), {"--text", "ABC"});
    for (const std::vector<const char *> &chosen : {many_texts, std::vector<const char *>{}}) {
        std::vector<const char *> arguments = chosen;
        // --samples goes last so that arguments.back() is its value and can be replaced for the
        // two later parses.
        arguments.insert(arguments.end(), {"--samples", "100000"});
        const auto refused = parse(arguments);
        ASSERT_EQ(refused.exit_code, 2);
        const auto at_most = refused.message.find("at most ");
        ASSERT_NE(at_most, std::string::npos) << refused.message;
        // "at most " is 8 characters long, so the number starts at at_most + 8 and runs to the
        // first character that is no digit: from "at most 250 rounds" this takes "250". Were the
        // number the end of the message, substr would stop there by itself.
        const std::string most = refused.message.substr(
            at_most + 8, refused.message.find_first_not_of("0123456789", at_most + 8) - at_most - 8);
        const std::string one_more = std::to_string(std::stoul(most) + 1);
        // The list holds only pointers, so most and one_more must stay alive and unchanged until
        // their parse has returned.
        arguments.back() = most.c_str();
        EXPECT_EQ(parse(arguments).exit_code, -1) << most;
        arguments.back() = one_more.c_str();
        EXPECT_EQ(parse(arguments).exit_code, 2) << one_more;
    }
}

// Routines of one's own are rows of every round too: two of them lower the
// limit, and with --mode both each counts twice.
TEST(Options, RoutinesOfOnesOwnCountTowardTheSampleLimit) {
    // Asks for far too many rounds and returns the limit named in the refusal, or 0 if the message
    // names none. std::stoul stops at the first character that is no digit, so the rest of the
    // message does no harm. The check is an EXPECT because a gtest ASSERT returns without a value
    // and cannot stand in a lambda that returns one.
    const auto most_rounds_with = [](std::vector<const char *> arguments) {
        arguments.insert(arguments.end(), {"--only", "v_htodw", "--samples", "100000"});
        const auto refused = parse(arguments);
        EXPECT_EQ(refused.exit_code, 2) << refused.message;
        const auto at_most = refused.message.find("at most ");
        return at_most == std::string::npos ? 0ul : std::stoul(refused.message.substr(at_most + 8));
    };
    const unsigned long alone = most_rounds_with({});
    const unsigned long beside_two = most_rounds_with({"--routine", "a.asm", "--routine", "b.asm"});
    const unsigned long both_modes =
        most_rounds_with({"--routine", "a.asm", "--routine", "b.asm", "--mode", "both"});
    // Only the order of the three limits is checked, so the limit itself may change without
    // touching this test.
    EXPECT_GT(alone, beside_two);
    EXPECT_GT(beside_two, both_modes);
}

} // namespace
