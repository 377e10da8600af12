/*
 * Checks the lab from the command line to the printed report, with tests that mostly feed fixed
 * inputs to one stage and compare its result with figures worked out by hand. Parsed options and
 * texts come first, then the timed routines and their samplers, then the pilot and measuring.
 * Later tests build a Measurement by hand and take it through cell costs, calibration and ranking
 * to the table's text, so no real timing sways their figures. Most tests stand alone; the
 * exceptions are a fake sampler that remembers its last call count and the table of paths to
 * remove, which its test empties before and after use.
 */
#include "contestants/roster.h"
#include "hexlab/analysis/analysis.h"
#include "hexlab/analysis/resolution.h"
#include "hexlab/analysis/statistics.h"
#include "hexlab/commands/decimal_number.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/commands/options.h"
#include "hexlab/commands/run_command.h"
#include "hexlab/measure/measure.h"
#include "hexlab/measure/plan.h"
#include "hexlab/measure/references.h"
#include "hexlab/measure/sampling.h"
#include "hexlab/measure/texts.h"
#include "hexlab/output/writers.h"
#include "hexlab/system/processor_facts.h"
#include "hexlab/system/processor_set.h"
#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"
#include "verification/checked_call.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double infinite = std::numeric_limits<double>::infinity();
// NaN marks "no spread" in the table below. It equals nothing, itself included, so the loop has to
// ask isnan before it compares.
constexpr double no_spread = std::numeric_limits<double>::quiet_NaN();

// The expected err_percent is the median distance from the median, over the median's magnitude.
// For {1, 2, 3} the distances are 1, 0, 1, their median is 1, and 1 / 2 gives 50%. For {100, 101,
// 99, 150, 100} they are 0, 1, 1, 50, 0, so the outlier counts once and the result stays 1%. A
// median of 0 with some spread gives infinity; with none it gives 0.
TEST(Statistics, KnownSampleSets) {
    const struct {
        std::vector<double> samples;
        double minimum, median, maximum, err_percent;
        bool unstable;
    } cases[] = {
        {{5}, 5, 5, 5, no_spread, false}, // one sample has no spread, not a spread of 0
        {{1, 2, 3}, 1, 2, 3, 50, true},
        {{3, 1, 2}, 1, 2, 3, 50, true},                     // order does not matter
        {{4, 2}, 2, 3, 4, 100.0 / 3, true},                 // even count: mean of the middle two
        {{10, 10, 10, 11}, 10, 10, 11, 0, false},           // most samples equal: no spread
        {{100, 101, 99, 150, 100}, 99, 100, 150, 1, false}, // one outlier moves neither
        {{100, 96, 104}, 96, 100, 104, 4, false},
        {{100, 95, 105}, 95, 100, 105, 5, true}, // reaching 5% is unstable
        {{-10, -11, -9}, -11, -10, -9, 10, true},
        {{0, 0, 0}, 0, 0, 0, 0, false},
        {{0, 1, -1}, -1, 0, 1, infinite, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        const Summary summary = summarise(c.samples);
        EXPECT_DOUBLE_EQ(summary.minimum, c.minimum);
        EXPECT_DOUBLE_EQ(summary.median, c.median);
        EXPECT_DOUBLE_EQ(summary.maximum, c.maximum);
        // NaN and infinity take branches of their own because a tolerance means nothing for them:
        // infinity minus infinity is NaN, which is within no distance.
        if (std::isnan(c.err_percent))
            EXPECT_TRUE(std::isnan(summary.err_percent)) << summary.err_percent;
        else if (std::isinf(c.err_percent))
            EXPECT_TRUE(std::isinf(summary.err_percent));
        else
            EXPECT_NEAR(summary.err_percent, c.err_percent, 1e-9);
        EXPECT_EQ(summary.unstable, c.unstable);
    }
}

// Puts a program name in front, as argv[0] would be, so that tests list only what a user types.
// The list is taken by value because it is changed here.
ParsedCommandLine parse(std::vector<const char *> arguments) {
    arguments.insert(arguments.begin(), "hexlab");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(Options, DefaultsAndGoodValues) {
    const auto plain = parse({});
    // An exit code of -1 means the command line was good and the program goes on; 0 and 2 are
    // codes to leave with. The assertion stops the test here, since the options mean little after
    // an error.
    ASSERT_EQ(plain.exit_code, -1) << plain.message;
    EXPECT_EQ(plain.options.samples, 0u); // rounds go by time
    EXPECT_EQ(plain.options.calls, 0u);   // calls come from the pilot
    EXPECT_DOUBLE_EQ(plain.options.seconds, 5);
    EXPECT_EQ(plain.options.estimator, Estimator::median);
    EXPECT_EQ(plain.options.texts.size(), 9u);
    EXPECT_EQ(plain.options.texts[0].bytes, "ABCDEF01");
    EXPECT_TRUE(plain.options.use_rdtscp);
    EXPECT_TRUE(plain.options.output_files.empty());

    // Gives nearly every option once, with --text and --text-bytes mixed, to show that both add to
    // one list in the order given.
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
    // The 9 default texts stay in front and the 3 given ones follow, so the first given text is at
    // index 9.
    ASSERT_EQ(options.texts.size(), 12u);
    EXPECT_EQ(options.texts[9].bytes, "12 34");
    EXPECT_EQ(options.texts[10].bytes, "");
    // The literal is split because "\03" would be read as one octal escape. The length 4 keeps the
    // zero byte inside the string, where a plain C string would end after "12".
    EXPECT_EQ(options.texts[11].bytes, std::string("12\0"
                                                   "3",
                                                   4));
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
    // Read as octal, 010 would be 8 and 0100 would be 64, and 09 would be no number at all.
    EXPECT_EQ(zeros.options.samples, 10u);
    EXPECT_EQ(zeros.options.seed, 100u);
    EXPECT_EQ(zeros.options.processor, 9u);
    // A flag of its own tells a processor the user named from the default one, which the number
    // alone could not.
    EXPECT_TRUE(zeros.options.processor_given);
    EXPECT_FALSE(plain.options.processor_given);

    EXPECT_TRUE(plain.options.only.empty());
    // Repeated --only options and comma-separated names join into one flat list, in the order
    // typed. Putting them in the lab's order is left to measure().
    const auto chosen = parse({"--only", "cpp_loop,v_htodw", "--only", "cpp_from_chars"});
    ASSERT_EQ(chosen.exit_code, -1) << chosen.message;
    EXPECT_EQ(chosen.options.only, (std::vector<std::string>{"cpp_loop", "v_htodw", "cpp_from_chars"}));

    // Without the defaults the only text is the given one, so it moves to index 0. The same option
    // with no text at all is an error, as the list of bad command lines below shows.
    const auto only_given = parse({"--no-default-texts", "--text-bytes", "41,42"});
    ASSERT_EQ(only_given.exit_code, -1) << only_given.message;
    ASSERT_EQ(only_given.options.texts.size(), 1u);
    EXPECT_EQ(only_given.options.texts[0].bytes, "AB");

    // Help comes back as a message with code 0 instead of being printed by the parser, so it can
    // be searched here.
    const auto help = parse({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.message.find("--samples"), std::string::npos);
}

// A run when no command is named; each command takes its own options only.
TEST(Options, CommandsAndWhoseOptionsTheyTake) {
    // The command is expected even when parsing fails, so an error can be tied to the command it
    // belongs to. In "--samples 5 compare ..." that is compare, although a run option came first;
    // in "run compare ..." it is run, and the second name is the error.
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
    };
    for (const auto &c : cases) {
        const ParsedCommandLine parsed = parse(c.arguments);
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + ": " + parsed.message);
        EXPECT_EQ(parsed.command, c.command);
        EXPECT_EQ(parsed.exit_code, c.exit_code);
        // An empty in_message is found in every string, so the rows that expect success pass this
        // line whatever the message is.
        EXPECT_NE(parsed.message.find(c.in_message), std::string::npos);
        // Only errors are held to one line; help text is left free to run over several.
        if (c.exit_code == 2) {
            EXPECT_EQ(parsed.message.find('\n'), std::string::npos);
        }
    }
    const ParsedCommandLine compare = parse({"compare", "old.json", "new.json", "--fail-above", "2.5"});
    EXPECT_EQ(compare.compare.old_path, "old.json");
    EXPECT_EQ(compare.compare.new_path, "new.json");
    EXPECT_EQ(compare.compare.fail_above, std::optional<double>(2.5));
    const ParsedCommandLine merge = parse({"merge", "a.json", "b.json", "--svg", "m.svg"});
    EXPECT_EQ(merge.merge.paths, (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(merge.merge.svg, "m.svg");
    EXPECT_EQ(parse({"run", "--samples", "7"}).options.samples, 7u);
}

TEST(Options, BadOptionsAndValuesGiveOneLineAndCodeTwo) {
    // Made before the table because the table keeps only a pointer to these characters. The
    // parentheses matter too: they ask for longest_text + 1 copies of '1', where braces would ask
    // for a string of two characters.
    const std::string longest_text_and_one(longest_text + 1, '1');
    // Each row must fail by itself: values out of range, values in a form the option does not
    // take, options with no value, unknown names and stray words. "--text a b" fails because
    // --text takes one value and leaves b over. An empty --text-bytes is refused although an empty
    // --text is a good text. The seed 99999999999 does not fit in 32 bits.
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
        EXPECT_EQ(parsed.message.find('\n'), std::string::npos) << parsed.message;
    }
}

TEST(Texts, DefaultsHexBytesAndDisplay) {
    const auto texts = default_texts();
    ASSERT_EQ(texts.size(), 9u);
    // Entries 1 to 8 form a series in which the index, the series_length and the number of bytes
    // are the same figure; entry 0 stands outside it.
    for (int length = 1; length <= 8; ++length) {
        EXPECT_EQ(texts[length].series_length, length);
        EXPECT_EQ(texts[length].bytes.size(), static_cast<std::size_t>(length));
    }
    // The longest of the series mixes lower and upper case digits, so timing it takes a routine
    // through both.
    const std::string longest = texts[8].bytes;
    EXPECT_NE(longest.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(longest.find_first_of("ABCDEF"), std::string::npos);

    // Spaces and commas may stand between pairs of digits but not inside one: "4142,43" is three
    // bytes, while "4 1" below is refused.
    EXPECT_EQ(parse_hex_bytes("41 42 43"), "ABC");
    EXPECT_EQ(parse_hex_bytes("4142,43"), "ABC");
    EXPECT_EQ(parse_hex_bytes("00ff"), std::string("\0\xFF", 2));
    // Input without a single byte is refused as well, so an empty result cannot be mistaken for a
    // parsed one.
    for (const char *bad : {"", " ", "4", "414", "4 1", "0x41", "g0"})
        EXPECT_FALSE(parse_hex_bytes(bad)) << bad;

    // Six bytes go in: a, a quote, a backslash, a tab, 0x80 and a zero. The quote and the
    // backslash get a backslash in front; the last three become \x and two digits.
    EXPECT_EQ(in_quotes(std::string("a\"\\\t\x80\0", 6)), "\"a\\\"\\\\\\x09\\x80\\x00\"");
    EXPECT_EQ(hex_of(std::string("\x01\xAB", 2)), "01AB");
    // The length that counts is up to the first zero byte, as a routine reading a C string sees
    // it: 2 here, though the string holds 5 bytes.
    EXPECT_EQ(visible_length(std::string("12\0"
                                         "34",
                                         5)),
              2u);
}

// Whole numbers are digits and nothing else, with leading zeros allowed. 4294967295 is the largest
// 32-bit value; one more has to be refused, since wrapping would turn it quietly into 0.
TEST(Options, DecimalNumbers) {
    const struct {
        const char *text;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0},   {"7", 7},           {"010", 10},         {"0000", 0}, {"4294967295", 4294967295u},
        {"", {}},   {"4294967296", {}}, {"99999999999", {}}, {"-1", {}},  {"+1", {}},
        {" 1", {}}, {"1 ", {}},         {"0x10", {}},        {"1.0", {}}, {"1e3", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';

    // A fraction is digits with at most one point and at least one digit on either side of it, so
    // "2." and ".5" pass and "." does not. Signs, exponents, names such as "nan" and a decimal
    // comma are refused. The values here are exact in binary, so plain equality will do.
    const struct {
        const char *text;
        std::optional<double> value;
    } fractions[] = {
        {"5", 5},    {"0.25", 0.25}, {"2.", 2},  {".5", 0.5}, {"010", 10}, {"", {}},
        {".", {}},   {"1.2.3", {}},  {"-1", {}}, {"+1", {}},  {"1e3", {}}, {"0x1", {}},
        {"nan", {}}, {"inf", {}},    {" 1", {}}, {"1,5", {}},
    };
    for (const auto &c : fractions)
        EXPECT_EQ(parse_decimal_fraction(c.text), c.value) << '"' << c.text << '"';
}

// Neighbours join into a run from two processors up: 1, 2, 5, 8, 9, 10, 15 becomes "1-2, 5, 8-10,
// 15".
TEST(ProcessorSet, ListedAsRuns) {
    const struct {
        std::vector<std::uint32_t> processors;
        const char *text;
    } cases[] = {
        {{}, "none"},
        {{0}, "0"},
        {{0, 1, 2, 3}, "0-3"},
        {{0, 2, 4}, "0, 2, 4"},
        {{1, 2, 5, 8, 9, 10, 15}, "1-2, 5, 8-10, 15"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(processor_list_text(c.processors), c.text);
}

// The width of 20 covers all that is shown, quotes and length note included. Eighteen letters and
// two quotes just fit. With 19, the note "... (19 bytes)" takes 14 and the quotes 2, which leaves
// 4 letters. In the 22-byte text "abc" leaves one column free, too few for the four of \x01, so
// the result stops at 19 columns.
TEST(Texts, LongTextsShortenedWithTheirLength) {
    const struct {
        std::string bytes;
        const char *shown;
    } cases[] = {
        {"ABCDEF01", "\"ABCDEF01\""},
        {std::string(18, 'a'), "\"aaaaaaaaaaaaaaaaaa\""}, // exactly the width: whole
        {std::string(19, 'a'), "\"aaaa\"... (19 bytes)"},
        {std::string(5000, '7'), "\"77\"... (5000 bytes)"},
        {"abc\x01\x02\x03xxxxxxxxxxxxxxxx", "\"abc\"... (22 bytes)"}, // no escape cut in two
        {"\x01xxxxxxxxxxxxxxxxxxxx", "\"\\x01\"... (21 bytes)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(in_quotes_shortened(c.bytes, 20), c.shown) << c.bytes;
}

TEST(Texts, StoreGivesAlignedTextsWithZerosAfterTheTerminator) {
    // The 70-byte text is longer than one 64-byte block, so the text after it has to start at a
    // later multiple of 64 and not merely at the next one.
    const std::vector<LabText> texts = {{"", 0}, {"ABCDEF01", 0}, {std::string(70, 'f'), 0}, {"12 34", 0}};
    const TextStore store(texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const char *text = store.text(i);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(text) % 64, 0u) << i;
        EXPECT_EQ(std::string(text, texts[i].bytes.size()), texts[i].bytes);
        // Covers the terminator and the three bytes after it, so a four-byte read that starts at
        // the terminator finds only zeros.
        for (std::size_t after = 0; after < 4; ++after)
            EXPECT_EQ(text[texts[i].bytes.size() + after], '\0') << i;
    }
}

// Every routine the lab times has a reference, and on texts from a
// hex-heavy alphabet it computes that reference's function: this checks the
// lookup, the references and the baselines against each other.
TEST(References, EveryLabRoutineAgreesWithItsReference) {
    // The fixed seed gives the same 3000 texts in each run, so a failure can be repeated.
    std::mt19937 random(6);
    // Besides the digits this holds the characters just outside each range: / and : around 0-9, @
    // and G around A-F, ` and g around a-f. A range check that is off by one shows up on them. The
    // bytes 0x80 and 0xFF have the top bit set, which catches a char widened with its sign.
    const char alphabet[] = "0123456789abcdefABCDEF gG:@`/\x80\xFF\x01";
    std::vector<std::string> texts = {"",          "0",         "ABCDEF01", "123456789",
                                      "000000001", "ffffffff0", "12 34",    " 12"};
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 10, so some texts are longer than the eight digits a 32-bit value
        // can hold.
        std::string text(random() % 11, ' ');
        for (char &c : text)
            c = alphabet[random() % (sizeof alphabet - 1)];
        texts.push_back(text);
    }
    const TextStore store(std::vector<LabText>(texts.begin(), texts.end()));
    // An empty table would make the loop below pass without checking anything.
    ASSERT_GE(lab_routine_count, 5u);
    for (std::uint32_t row = 0; row < lab_routine_count; ++row) {
        const LabRoutine &routine = lab_routines[row];
        const auto reference = reference_for(routine.name);
        // Has to stop the test, because the next lines dereference the reference.
        ASSERT_TRUE(reference) << routine.name << " has no reference";
        for (std::size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(routine.routine(store.text(i)), reference_value(*reference, store.text(i)))
                << routine.name << " on " << in_quotes(texts[i]);
    }
}

// Pins fixed answers for both the reference and the baseline, since the test above only shows that
// they agree. Reading stops at the first character that is no digit, so "12 34" gives 0x12. Nine
// digits overflow to 0 in "100000000", while "000000001" is still 1: the value decides, not the
// length.
TEST(References, FromCharsFamilyEdges) {
    const struct {
        const char *text;
        std::uint32_t value;
    } cases[] = {
        {"", 0},          {"g", 0},         {"12 34", 0x12}, {"FFFFFFFF", 0xFFFFFFFF},
        {"100000000", 0}, {"000000001", 1}, {"-1", 0},       {"aBc", 0xABC},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(reference_value(*reference_for("cpp_from_chars"), c.text), c.value) << c.text;
        EXPECT_EQ(cpp_from_chars(c.text), c.value) << c.text;
    }
}

TEST(LabRoutines, RosterRowsInOrderThenBaselinesAndTheNullRoutine) {
    // Stops the test if the count is off, since the lines below index up to roster_size + 1. The
    // two extra rows are the baselines; the null routine is kept outside the table, so loops over
    // the table do not meet it.
    ASSERT_EQ(lab_routine_count, roster_size + 2);
    for (std::uint32_t row = 0; row < roster_size; ++row)
        EXPECT_EQ(lab_routines[row].routine, roster[row].routine) << row;
    EXPECT_STREQ(lab_routines[roster_size].name, "cpp_loop");
    EXPECT_EQ(lab_routines[roster_size].routine, &cpp_loop);
    EXPECT_STREQ(lab_routines[roster_size + 1].name, "cpp_from_chars");
    EXPECT_EQ(lab_routines[roster_size + 1].routine, &cpp_from_chars);
    EXPECT_EQ(null_lab_routine.routine, &null_routine);
}

// A sampler through the checked call, which passes one argument: the second,
// the call count, is the first canary, and the sampler removes both.
// void (*)() is the type a function pointer passes through to another.
template <typename Routine> Contestant as_contestant(Routine routine) {
    return reinterpret_cast<Contestant>(reinterpret_cast<void (*)()>(routine));
}

CallOutcome sampled_through_checked_call(Sampler sampler, const char *text, std::uint32_t calls) {
    CheckedCall call{};
    call.routine = as_contestant(sampler);
    call.text = text;
    // Seeding with the call count makes the register values arbitrary but the same in each run. A
    // register the sampler fails to restore is then very unlikely to hold the right value by
    // chance.
    std::mt19937 random(calls);
    for (auto &value : call.registers)
        value = random();
    for (auto &value : call.canaries)
        value = random();
    // Has to come after the loop above, which would overwrite the count with a random number.
    call.canaries[0] = calls;
    return run_checked_call(call);
}

// Each sampler and chain returns to its caller with the stack and the
// caller's registers as they were.
TEST(LabRoutines, SamplersKeepTheCallingConvention) {
    const char text[8] = "1";
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        for (const Sampler sampler : {lab_routines[row].with_rdtscp, lab_routines[row].with_cpuid}) {
            SCOPED_TRACE(lab_routines[row].name);
            const CallOutcome outcome = sampled_through_checked_call(sampler, text, 3);
            EXPECT_EQ(outcome.fault, nullptr);
            // Compared for equality, not tested for one bit, so a changed register or canary still
            // fails the test.
            EXPECT_EQ(outcome.failed_checks, esp_wrong) << "only esp differs from a one-argument routine";
            // The sampler removes its own two 4-byte arguments, 8 bytes in all, where a routine
            // with one argument removes 4. That is why esp_wrong is the expected outcome here.
            EXPECT_EQ(outcome.esp_change, 8);
        }
    for (const ChainTimer chain : {chain_ticks_rdtscp, chain_ticks_cpuid}) {
        CheckedCall call{};
        call.routine = as_contestant(chain);
        // The chain's one argument is a number of passes, handed over in the slot for the text.
        // The 2 is never an address to read from. With a single argument the stack comes out as
        // the checked call expects, so no check may fail.
        call.text = reinterpret_cast<const char *>(std::uintptr_t{2}); // passes
        const CallOutcome outcome = run_checked_call(call);
        EXPECT_EQ(outcome.fault, nullptr);
        EXPECT_EQ(outcome.failed_checks, 0u);
    }
}

// --only keeps the named routines, in the lab's order, and nothing else.
TEST(Measure, TimesOnlyTheChosenRoutines) {
    const std::vector<LabText> texts = {{"1", 0}};
    const TextStore store(texts);
    // Named in the opposite of the table's order, so the result shows that the lab's order wins:
    // roster rows come before the baselines.
    const std::vector<std::string> only = {"cpp_loop", roster[1].name};
    const MeasurementPlan plan{texts, store, 1, 0, 1, 1, false, only};
    const Measurement measurement = measure(plan, {});
    ASSERT_EQ(measurement.routines.size(), 2u);
    EXPECT_STREQ(measurement.routines[0]->name, roster[1].name);
    EXPECT_STREQ(measurement.routines[1]->name, "cpp_loop");
    EXPECT_EQ(measurement.cells[0][0].ticks.size(), 1u);
}

// A sampler whose stretch costs 3000 ticks plus 7 a call, and whose first
// stretch of each length is disturbed: the pilot must find 7 a call.
std::uint64_t HEXBENCH_STDCALL seven_a_call(const char *, std::uint32_t calls) {
    // The count from the last call is kept between calls. A stretch is disturbed when its length
    // differs from the one before it, so repeating a length gives the clean cost.
    static std::uint32_t last_calls = 0;
    const bool disturbed = calls != last_calls;
    last_calls = calls;
    return 3000 + 7ull * calls + (disturbed ? 5000 : 0);
}

TEST(Plan, CallsPerSampleFromTheCostBetweenThePilotsTwoLengths) {
    // The fixed 3000 ticks cancel between two lengths: (3000 + 7m) - (3000 + 7n) = 7(m - n). That
    // leaves 7 ticks a call, and 70000 / 7 = 10000. Dividing one stretch by its calls would add a
    // share of the 3000, and using a disturbed one a share of the 5000.
    EXPECT_EQ(calls_for_ticks(seven_a_call, "", 70000), 10000u);
    // 7 ticks would need just 1 call, which is raised to the minimum of 16.
    EXPECT_EQ(calls_for_ticks(seven_a_call, "", 7), 16u); // the fewest
}

// The counter's step over the calls per sample: a figure per call cannot
// resolve less, and texts with figures that coarse are not ranked.
TEST(Resolution, ACoarseCounterLeavesItsTextsUnranked) {
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    // One empty reference for each routine, as nothing is checked for correctness in this test.
    measurement.references.resize(2);
    Cell cell;
    cell.calls = 1;
    // Every tick count in this measurement, those of the null routine included, is a multiple of
    // 26, as from a counter that moves in steps of 26.
    cell.ticks = {52, 78, 52, 52};
    measurement.cells = {{cell, cell}, {cell, cell}};
    // The outer index is the routine and the inner one the text, so this gives the second text
    // 1000 calls a sample for both routines.
    measurement.cells[0][1].calls = measurement.cells[1][1].calls = 1000;
    measurement.cells[0][1].ticks = measurement.cells[1][1].ticks = {26000, 26026, 26052, 26000};
    measurement.null_ticks = {{26, 26, 26, 26}, {260, 260, 260, 286}};
    measurement.null_calls = {1, 1000};
    measurement.null_short_calls = measurement.null_calls;
    measurement.null_short_ticks = {{}, {}};
    const auto costs = cell_costs(measurement);
    const CounterResolution resolution = counter_resolution(measurement, costs);
    EXPECT_EQ(resolution.step, 26u);
    // For the first text a step is 26 / 1 = 26 ticks a call, as much as the cost itself: 52 less
    // the null routine's 26. For the second it is 26 / 1000 = 0.026 ticks against a cost near 26.
    EXPECT_EQ(resolution.coarse, (std::vector<bool>{true, false}));
    EXPECT_DOUBLE_EQ(resolution.coarsest_ticks, 26);
    const auto rankings = resolved_rankings(rank_texts(costs), resolution);
    // The unranked text keeps its place as an empty list, so rankings can still be indexed by
    // text.
    EXPECT_TRUE(rankings[0].empty());
    EXPECT_EQ(rankings[1].size(), 2u);

    Options options;
    options.texts = {{"1", 0}, {"2", 0}};
    const RunFacts facts;
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rankings};
    add_figures(report);
    // Set afterwards because the initialiser above stops at the rankings; the table needs it to
    // explain the missing rank.
    report.resolution = resolution;
    const std::string table = table_text(report);
    EXPECT_NE(table.find("steps by 26 ticks"), std::string::npos) << table;
    EXPECT_NE(table.find("\"1\": not ranked"), std::string::npos) << table;
}

// The pilot sizes samples by the counter's rate the run measured once and
// handed over, so that the header's rate and the pilot's are one figure.
TEST(Measure, PilotTakesTheRateItIsGiven) {
    const std::vector<LabText> texts = {{"1", 0}};
    const TextStore store(texts);
    const std::vector<std::string> only = {"cpp_loop"};
    MeasurementPlan plan{texts, store, 1, 0, 0, 1, false, only, 0, 20};
    plan.tsc_ticks_per_second = 1e9; // far from any real counter's
    const Measurement measurement = measure(plan, {});
    // 1e9 ticks a second over 1e6 microseconds is 1000. A rate measured here again would give the
    // real counter's figure instead.
    EXPECT_DOUBLE_EQ(measurement.ticks_per_microsecond, 1000);
    EXPECT_GT(measurement.cells[0][0].calls, 0u);
}

// A fake CPUID that fails the test when asked for a leaf the processor does
// not report.
struct FakeProcessor {
    std::map<std::uint32_t, CpuidRegisters> leaves;
    CpuidRegisters operator()(std::uint32_t leaf) const {
        // Register 0 of leaf 0 holds the last basic leaf, and that of 0x80000000 the last extended
        // one. Both must be filled in before use, or at() throws. Leaf 0x40000000 is let through
        // below because the hypervisor's leaves lie outside both ranges.
        const std::uint32_t last = leaf >= 0x80000000 ? leaves.at(0x80000000)[0] : leaves.at(0)[0];
        EXPECT_TRUE(leaf <= last || leaf == 0x40000000) << std::hex << leaf << " beyond " << last;
        const auto found = leaves.find(leaf);
        // A leaf that is in range but not filled in reads as all zeros, so each test sets only the
        // registers it is about.
        return found == leaves.end() ? CpuidRegisters{} : found->second;
    }
};

std::uint32_t word(const char *four) {
    std::uint32_t value;
    // Copies the bytes in memory order, so on x86 the first character lands in the lowest byte,
    // the way CPUID packs its strings. It reads four bytes, so a shorter piece has to be padded,
    // as "M\0\0\0" is.
    std::memcpy(&value, four, 4);
    return value;
}

TEST(ProcessorFacts, DecodedFromCpuid) {
    FakeProcessor full;
    full.leaves[0] = {0xD, 0, 0, 0};
    // Bit 31 of ecx in leaf 1 says a hypervisor is present. Further down, bit 27 of edx in
    // 0x80000001 stands for rdtscp and bit 8 of edx in 0x80000007 for the invariant counter.
    full.leaves[1] = {0, 0, 1u << 31, 0};
    full.leaves[0x40000000] = {0x40000001, word("KVMK"), word("VMKV"), word("M\0\0\0")};
    full.leaves[0x80000000] = {0x80000008, 0, 0, 0};
    full.leaves[0x80000001] = {0, 0, 0, 1u << 27};
    // The pieces join to "  AMD EPYC  ", a zero byte and "xyz". The brand ends at the zero and
    // loses the spaces at both ends.
    full.leaves[0x80000002] = {word("  AM"), word("D EP"), word("YC  "), word("\0xyz")};
    full.leaves[0x80000007] = {0, 0, 0, 1u << 8};
    // Passed by reference wrapper, so the fake and its map need not be copied.
    const ProcessorFacts facts = read_processor_facts(std::cref(full));
    EXPECT_EQ(facts.brand, "AMD EPYC");
    EXPECT_TRUE(facts.hypervisor);
    EXPECT_EQ(facts.hypervisor_vendor, "KVMKVMKVM");
    EXPECT_TRUE(facts.rdtscp);
    EXPECT_TRUE(facts.invariant_tsc);

    FakeProcessor bare; // no extended leaves, no hypervisor
    bare.leaves[0] = {1, 0, 0, 0};
    // Sets every bit of ecx except the hypervisor's, and all of edx, so a reader that looks at a
    // wrong bit reports something that is not there.
    bare.leaves[1] = {0, 0, 0x7FFFFFFF, 0xFFFFFFFF};
    // The last extended leaf is this one itself, so asking for the brand or the feature leaves
    // fails inside the fake.
    bare.leaves[0x80000000] = {0x80000000, 0, 0, 0};
    const ProcessorFacts none = read_processor_facts(std::cref(bare));
    EXPECT_EQ(none.brand, "");
    EXPECT_FALSE(none.hypervisor);
    EXPECT_FALSE(none.rdtscp);
    EXPECT_FALSE(none.invariant_tsc);

    FakeProcessor unterminated; // 48 brand bytes without a zero byte
    unterminated.leaves[0] = {0, 0, 0, 0};
    unterminated.leaves[0x80000000] = {0x80000004, 0, 0, 0};
    for (std::uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf)
        unterminated.leaves[leaf] = {word("abcd"), word("abcd"), word("abcd"), word("abcd")};
    // Three leaves of 16 bytes each make 48, all of them text. The reader has to stop at that
    // length, as no zero byte ends it.
    EXPECT_EQ(read_processor_facts(std::cref(unterminated)).brand.size(), 48u);
}

// Two routines on one text, three kept rounds, 10 calls per sample.
Measurement small_measurement() {
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    measurement.references = {reference_for("v_htodw"), std::nullopt};
    Cell good;
    // emplace returns the value it stored, so the result and the expected result are set to 0x12
    // together.
    good.value = good.expected.emplace(0x12);
    good.ticks = {130, 150, 140};
    good.calls = 10;
    Cell wrong;
    // Result and expectation differ, which makes this the wrong cell. It is given no ticks, so
    // code that tried to time it would have nothing to work on.
    wrong.value = 1;
    wrong.expected = 2;
    measurement.cells = {{good}, {wrong}};
    measurement.null_ticks = {{40, 10, 30}}; // median 30
    measurement.null_calls = {10};
    measurement.null_short_calls = {10};
    measurement.null_short_ticks = {{}};
    // Each pair is the ticks of a short and a long chain. The differences are 1000, 800 and 1000
    // ticks over 1100 - 100 = 1000 more adds, and what both chains share drops out.
    measurement.chain = {{100, 1100}, {100, 900}, {0, 1000}};
    measurement.short_chain_adds = 100;
    measurement.long_chain_adds = 1100;
    return measurement;
}

TEST(Analysis, SubtractsTheNullMedianAndCalibratesFromTheChainDifference) {
    const Measurement measurement = small_measurement();
    const auto costs = cell_costs(measurement);
    ASSERT_TRUE(costs[0][0].timed);
    // The null median of 30 comes off each sample before dividing by the 10 calls: (130 - 30) / 10
    // = 10, then 12 and 11, still in the order of the rounds.
    EXPECT_EQ(costs[0][0].ticks_per_call, (std::vector<double>{10, 12, 11}));
    EXPECT_DOUBLE_EQ(costs[0][0].ticks.median, 11);
    EXPECT_FALSE(costs[1][0].timed);

    const Calibration calibration = calibrate(measurement);
    // One add counts as one cycle, so 800 ticks over 1000 adds is 0.8. The median of the three is
    // 1.0, and two of them lie right on it, so the spread is 0 and the calibration is usable.
    EXPECT_EQ(calibration.ticks_per_cycle, (std::vector<double>{1.0, 0.8, 1.0}));
    EXPECT_DOUBLE_EQ(calibration.summary.median, 1.0);
    EXPECT_TRUE(calibration.usable());
}

// A run with a WRONG routine is no success: one line names it, for code 4.
TEST(Report, WrongResultsAreNamedOnOneLine) {
    const Measurement measurement = small_measurement();
    const std::vector<LabText> texts = {{"12", 0}};
    const std::string line = wrong_results_line(measurement, texts);
    EXPECT_NE(line.find(std::string("WRONG results: ") + lab_routines[1].name + " on \"12\""),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
    Measurement right = measurement;
    // Makes the second routine's result match its expected 2; with no cell wrong, the line is
    // empty.
    right.cells[1][0].value = 2;
    EXPECT_EQ(wrong_results_line(right, texts), "");
    EXPECT_EQ(wrong_result_exit_code, 4);
}

TEST(Report, WrongResultReplacesTheCountsAndUnstableCalibrationIsSaid) {
    Options options;
    options.samples = 3;
    options.texts = {{"12", 0}};
    RunFacts facts;
    facts.processor.brand = "Test CPU";
    const Measurement measurement = small_measurement();
    const auto costs = cell_costs(measurement);
    Report report{options, facts, measurement, calibrate(measurement), costs, {}, rank_texts(costs)};
    add_figures(report);
    const std::string table = table_text(report);
    EXPECT_NE(table.find("Test CPU"), std::string::npos);
    EXPECT_NE(table.find("WRONG: 0x00000001, expected 0x00000002"), std::string::npos) << table;
    EXPECT_NE(table.find("1.0000 ticks per core cycle"), std::string::npos) << table;
    // The median of 11 ticks at 1.0 ticks a cycle is 11.00 cycles.
    EXPECT_NE(table.find("11.00"), std::string::npos) << table;

    // Only the flag changes, not the figures, so the fewer digits in the second table come from
    // the flag alone: 1.0000 becomes "about 1.0" and 11.00 becomes "~11".
    report.calibration.summary.unstable = true;
    const std::string rough = table_text(report);
    EXPECT_NE(rough.find("unstable: about 1.0 ticks per core cycle"), std::string::npos) << rough;
    EXPECT_EQ(rough.find("1.0000"), std::string::npos) << rough; // no precise figure
    EXPECT_NE(rough.find("~11"), std::string::npos) << rough;
}

// Under the table, one line per text: the fastest, then the next rank and
// by what factor; over a cost below one cycle a factor says nothing, so the
// difference is given.
TEST(Report, FastestLineGivesTheFactorOrNearZeroTheDifference) {
    Options options;
    options.texts = {{"A", 0}, {"B", 0}};
    const RunFacts facts;
    Measurement measurement;
    measurement.routines = {&lab_routines[0], &lab_routines[1]};
    measurement.references.resize(2);
    measurement.cells = {{Cell{}, Cell{}}, {Cell{}, Cell{}}};
    // Builds a timed cost whose estimate is filled in directly, so this test prints its table
    // without calling add_figures first.
    auto cost = [](double ticks) {
        CellCost cost;
        cost.timed = true;
        cost.estimate = {ticks, ticks, ticks, true};
        return cost;
    };
    Calibration calibration;
    // Two ticks a cycle, so that a table printing ticks where it should print cycles is caught.
    // For text A, 20 and 30 ticks become 10.00 and 15.00 cycles, a factor of 1.50. For B, 0.4 and
    // 2.4 become 0.20 and 1.20; the factor would be 6, but the line gives the difference of 1.00.
    calibration.ticks_per_cycle = {2, 2, 2};
    calibration.summary = summarise(calibration.ticks_per_cycle);
    // One list for each text, holding pairs of routine index and rank.
    const std::vector<std::vector<Ranked>> rankings = {{{0, 1}, {1, 2}}, {{0, 1}, {1, 2}}};
    const Report report{
        options,    facts,   measurement, calibration, {{cost(20), cost(0.4)}, {cost(30), cost(2.4)}},
        Busyness{}, rankings};
    const std::string table = table_text(report);
    const std::string first = lab_routines[0].name, second = lab_routines[1].name;
    // The search includes the \r\n, so nothing may follow the factor on that line.
    EXPECT_NE(table.find("\"A\": fastest " + first + " (10.00), then " + second + " (15.00): 1.50x\r\n"),
              std::string::npos)
        << table;
    EXPECT_NE(
        table.find("\"B\": fastest " + first + " (0.20), then " + second + " (1.20): 1.00 cycles more\r\n"),
        std::string::npos)
        << table;
}

// The interrupt's ending reads paths copied into a table of its own: each
// that fits is held whole, and one that does not is refused, not cut.
TEST(Interrupt, HoldsSixteenPathsOfUpTo4095BytesAndRefusesMore) {
    // The table outlives a single call, so it is emptied first; a path left in it would take one
    // of the 16 places counted below.
    forget_removals();
    // A path of 4095 bytes is the longest that fits. The refused one must not use up a place: one
    // long path and the 15 short ones after it fill exactly 16.
    EXPECT_FALSE(remove_on_interrupt(std::string(4096, 'x')));
    EXPECT_TRUE(remove_on_interrupt(std::string(4095, 'x')));
    for (int held = 1; held < 16; ++held)
        EXPECT_TRUE(remove_on_interrupt(std::to_string(held) + ".new")) << held;
    EXPECT_FALSE(remove_on_interrupt("one too many"));
    // Forgetting has to free the places as well, which the next registration shows. The last call
    // then empties the table again, so that an interrupt later in the test run finds no path to
    // remove.
    forget_removals();
    EXPECT_TRUE(remove_on_interrupt("after forgetting"));
    forget_removals();
}

} // namespace
