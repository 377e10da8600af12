// Every contestant of the roster through the checked call: calling
// convention, result against its family's model, read bounds at a guard
// page, instruction counts; and proof that the checks catch what they should.
#include "harness/roster.h"
#include "verification/broken_routines.h"
#include "verification/verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int random_texts_per_contestant = 1000000;

// A text with zero bytes inside it.
template <std::size_t n> std::string bytes(const char (&literal)[n]) { return std::string(literal, n - 1); }

// The label is cut at its first space, so a label of the form "name size" gives just the name, the
// key that expectation_for looks up. A label without a space is kept whole, because find then
// returns npos and substr takes everything.
std::string contestant_name(const RosterEntry &entry) {
    const std::string label = entry.size_label;
    return label.substr(0, label.find(' '));
}

// Pairs each roster row with what its family must do, in roster order. The expectation can be null
// for a name that expectation_for does not know, so the tests check it before they dereference it.
std::vector<Subject> roster_subjects() {
    std::vector<Subject> subjects;
    for (std::uint32_t i = 0; i < roster_size; ++i) {
        const std::string name = contestant_name(roster[i]);
        subjects.push_back({name, roster[i].routine, expectation_for(name)});
    }
    return subjects;
}

// The seed is chosen once, in the initialiser of a function-local static, so all tests in one run
// share it and it is printed a single time. Each test builds its own generator from it, which
// keeps a test's texts the same when it is run alone with that seed.
std::uint32_t verification_seed() {
    static const std::uint32_t seed = [] {
        const char *given = std::getenv("HEXBENCH_VERIFY_SEED");
        // Base 0 lets strtoul accept decimal, 0x-prefixed hex and 0-prefixed octal. A value that
        // is not a number does not fall back to a random seed: it gives seed 0.
        const std::uint32_t chosen = given != nullptr
                                         ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 0))
                                         : std::random_device{}();
        std::cout << "verification seed " << chosen << " (HEXBENCH_VERIFY_SEED=" << chosen
                  << " repeats this run)\n";
        return chosen;
    }();
    return seed;
}

std::string reports(const Tally &tally) {
    std::string text;
    for (const auto &report : tally.first_failures)
        text += "  " + report + "\n";
    return text;
}

// Uses EXPECT rather than ASSERT, so after one contestant fails the caller's loop still goes on to
// the next.
void expect_no_failures(const Subject &subject, const Tally &tally) {
    EXPECT_EQ(tally.failed, 0u) << subject.name << " failed " << tally.failed << " of " << tally.texts
                                << " texts, first:\n"
                                << reports(tally);
}

// The edge cases of both contestant kinds, with the value each family gives.
struct EdgeCase {
    std::string text;
    // The values fit setting bit 0x20 and then subtracting 48, or 87 for letters and above: 'z' is
    // 122, and 122 - 87 = 35 = 0x23. Code 1 becomes 33, and 33 - 48 = -15, which wraps as
    // unsigned. A space ends the text here.
    std::uint32_t arithmetic; // v_htodw, p_htodw
    // The values fit the low four bits plus nine times the top two: 'z' is 0x7A, so 10 + 9 = 0x13,
    // and 0xFF gives 15 + 27 = 0x2A. A space counts as digit 0, hence 0x12034 for "12 34".
    std::uint32_t nibble;     // Tehex2dw
    // The first character that is not a hex digit ends the text, so "1G2" gives 1. So does the
    // eighth digit: "123456789" gives 0x12345678, where the other two families shift the first
    // digit out and keep 0x23456789.
    std::uint32_t table;      // mrvhtodw0 to mrvhtodw4
};

// Digits are added, not merged, so an oversized one carries: in "1G2" the G is worth 16, and (1 *
// 16 + 16) * 16 + 2 = 0x202. Two literals are split in the middle on purpose: joined, "\0" and
// "34" would read as one octal escape, and "\x80" and "1" as one hex escape.
const EdgeCase edge_cases[] = {
    {"", 0, 0, 0},
    {"0", 0, 0, 0},
    {"F", 15, 15, 15},
    {"f", 15, 15, 15},
    {"ABCDEF01", 0xABCDEF01, 0xABCDEF01, 0xABCDEF01},
    {"abcdef01", 0xABCDEF01, 0xABCDEF01, 0xABCDEF01},
    {"AbCdEf01", 0xABCDEF01, 0xABCDEF01, 0xABCDEF01},
    {"80000000", 0x80000000, 0x80000000, 0x80000000},
    {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {"123456789", 0x23456789, 0x23456789, 0x12345678},
    {"fffffffff0", 0xFFFFFFF0, 0xFFFFFFF0, 0xFFFFFFFF},
    {"12 34", 0x12, 0x12034, 0x12},
    {" ", 0, 0, 0},
    {" 12", 0, 0x12, 0},
    {bytes("12\0"
           "34"),
     0x12, 0x12, 0x12},
    {"g", 0x10, 0x10, 0},
    {"G", 0x10, 0x10, 0},
    {":", 10, 10, 0},
    {"@", 9, 9, 0},
    {"`", 9, 9, 0},
    {"z", 0x23, 0x13, 0},
    {"\x80", 0x49, 0x12, 0},
    {"\xFF", 0xA8, 0x2A, 0},
    {"\xA0", 0x49, 0x12, 0},
    {"\x01", 0u - 15u, 1, 0},
    {"1/", 0xF, 0x1F, 1},
    {"9:", 0x9A, 0x9A, 9},
    {"1G2", 0x202, 0x202, 1},
    {"1\x80"
     "1",
     0x591, 0x221, 1},
};

// Bytes placed behind the text's terminator. They mix zeros, high bytes, digits, a letter and a
// space, so a routine that let them into its result would differ from its model on at least some
// of them.
const Trailer fixed_trailers[] = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}, {'7', '7', '7'}, {' ', 0x80, 'A'}};

// One draw supplies all three bytes from its low 24 bits, so a trailer advances the generator by
// exactly one step.
Trailer random_trailer(std::mt19937 &random) {
    const std::uint32_t bits = random();
    return {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16)};
}

// Lengths 0 to 12, mostly hex digits and the codes around their ranges.
std::string random_text(std::mt19937 &random) {
    static const char digits[] = "0123456789ABCDEFabcdef";
    // Besides the direct neighbours, this holds digits with one bit altered: 0x10 and 0x19 are '0'
    // and '9' without bit 0x20, while 0xB0, 0xC6 and 0xE6 are '0', 'F' and 'f' with the top bit
    // set. They expose a routine that masks or compares too loosely.
    static const char neighbours[] = "/:@G`g \x7F\x80\xA0\xFF\x01\x10\x19\x1A\x2F\xB0\xC6\xE6";
    std::string text(random() % 13, '\0');
    for (char &c : text) {
        // Splits 60 to 30 to 10 between digits, neighbours and arbitrary bytes. The sizeof - 1
        // below leaves out each array's terminator, so a zero byte can come only from the last
        // branch.
        const std::uint32_t kind = random() % 100;
        if (kind < 60)
            c = digits[random() % (sizeof digits - 1)];
        else if (kind < 90)
            c = neighbours[random() % (sizeof neighbours - 1)];
        else
            c = static_cast<char>(random()); // any byte, the zero byte included
    }
    return text;
}

// Texts of 0 to 12 characters that all count, for every family.
std::string digit_run(std::size_t characters) {
    return std::string("123456789ABCDEF0abcd").substr(0, characters);
}

// Lists every contestant that lacks an expectation, whereas the ASSERT in the tests below stops at
// the first one.
TEST(Roster, EveryContestantHasAnExpectation) {
    for (const auto &subject : roster_subjects())
        EXPECT_NE(subject.expectation, nullptr) << "nothing says what " << subject.name << " must do";
}

// The models are what every contestant is held against: they must give the
// documented values themselves.
TEST(FamilyModels, GiveTheDocumentedValues) {
    for (const auto &c : edge_cases) {
        SCOPED_TRACE("text " + hex_bytes(c.text));
        const auto *text = reinterpret_cast<const unsigned char *>(c.text.c_str());
        EXPECT_EQ(arithmetic_model(text).value, c.arithmetic);
        EXPECT_EQ(nibble_model(text).value, c.nibble);
        EXPECT_EQ(table_model(text).value, c.table);
    }
    // The ninth character of a long run is never read.
    EXPECT_EQ(table_model(reinterpret_cast<const unsigned char *>("123456789")).end, 7u);
}

// Each contestant gets the edge cases under four trailers, then 256 one-byte and 65,536 two-byte
// texts. Texts with a zero byte are included; in those the second byte lies behind the end and
// must not count.
TEST(ContestantVerification, EdgeCasesAndEveryTextOfOneAndTwoBytes) {
    std::mt19937 random(verification_seed());
    for (const auto &subject : roster_subjects()) {
        ASSERT_NE(subject.expectation, nullptr) << subject.name;
        Tally tally;
        for (const auto &c : edge_cases)
            for (const auto &trailer : fixed_trailers)
                add_verdict(tally, subject, verify_text(subject, c.text, trailer, random));
        for (int first = 0; first < 256; ++first) {
            add_verdict(tally, subject,
                        verify_text(subject, std::string(1, static_cast<char>(first)), random_trailer(random),
                                    random));
            for (int second = 0; second < 256; ++second) {
                // The braces make a string of these two characters; parentheses would mean a
                // repeat count and a character.
                const std::string text{static_cast<char>(first), static_cast<char>(second)};
                add_verdict(tally, subject, verify_text(subject, text, random_trailer(random), random));
            }
        }
        std::cout << subject.name << ": " << tally.texts << " edge-case and short texts checked\n";
        expect_no_failures(subject, tally);
    }
}

TEST(ContestantVerification, SeededRandomTexts) {
    const std::uint32_t seed = verification_seed();
    // A generator of its own for the calls: however many numbers verify_text draws, the sequence
    // of texts stays the same for each contestant. The XOR keeps the two streams from starting
    // alike.
    std::mt19937 registers(seed ^ 0x5EED5EEDu);
    for (const auto &subject : roster_subjects()) {
        ASSERT_NE(subject.expectation, nullptr) << subject.name;
        std::mt19937 texts(seed); // the same texts for every contestant
        Tally tally;
        for (int i = 0; i < random_texts_per_contestant; ++i) {
            const std::string text = random_text(texts);
            add_verdict(tally, subject, verify_text(subject, text, random_trailer(texts), registers));
        }
        std::cout << subject.name << ": " << tally.texts << " random texts checked, seed " << seed << "\n";
        expect_no_failures(subject, tally);
    }
}

// Every other test already places the byte that ends a routine's reading
// last before the guard page; here one byte less is readable, and the
// routine must touch exactly the first unreadable byte.
TEST(ContestantVerification, ReadingEndsExactlyWhereItsFamilySays) {
    std::mt19937 random(verification_seed());
    std::vector<std::string> texts;
    for (const auto &c : edge_cases)
        texts.push_back(c.text);
    for (std::size_t characters = 0; characters <= 12; ++characters)
        texts.push_back(digit_run(characters));
    const std::uintptr_t guard = guard_address();
    for (const auto &subject : roster_subjects()) {
        ASSERT_NE(subject.expectation, nullptr) << subject.name;
        for (const auto &text : texts) {
            // The model supplies the bytes the family reads, trailer bytes included where it reads
            // that far. There must be at least one, since pop_back needs a non-empty string; even
            // an empty text has its terminator.
            std::string bytes = bytes_read(*subject.expectation, text, random_trailer(random));
            bytes.pop_back();
            const CallOutcome outcome = call_at_guard(subject.routine, bytes, false, random);
            EXPECT_NE(outcome.fault, nullptr)
                << subject.name << " did not read the last byte of " << hex_bytes(text);
            // A fault alone is not enough: one at a later address would mean the routine skipped
            // the first unreadable byte.
            EXPECT_EQ(outcome.fault_address, guard) << subject.name << ", text " << hex_bytes(text);
        }
    }
}

TEST(ContestantVerification, VHtodwReadsThreeBytesPastItsTerminatorAndIgnoresThem) {
    std::mt19937 random(verification_seed());
    const Subject subject{"v_htodw", v_htodw, expectation_for("v_htodw")};
    for (const auto &c : edge_cases) {
        // One tally per text, so a failure message belongs to a single edge case.
        Tally tally;
        for (const auto &trailer : fixed_trailers)
            add_verdict(tally, subject, verify_text(subject, c.text, trailer, random));
        for (int round = 0; round < 16; ++round)
            add_verdict(tally, subject, verify_text(subject, c.text, random_trailer(random), random));
        expect_no_failures(subject, tally);

        // The bytes end three past the one that ends the text, so dropping one leaves two
        // readable. The fault proves that the third is really read, while the verdicts above show
        // that its value has no influence.
        std::string two_past = bytes_read(*subject.expectation, c.text, {1, 2, 3});
        two_past.pop_back();
        EXPECT_NE(call_at_guard(v_htodw, two_past, false, random).fault, nullptr)
            << "no fault with two readable bytes past the end of " << hex_bytes(c.text);
    }
}

TEST(ContestantVerification, InstructionCountsBySingleStepping) {
    std::mt19937 random(verification_seed());
    for (const auto &subject : roster_subjects()) {
        ASSERT_NE(subject.expectation, nullptr) << subject.name;
        Tally tally;
        std::string counts;
        for (std::size_t characters = 0; characters <= 12; ++characters) {
            // The last argument turns on single stepping, which fills in the instruction count.
            // The counts are printed for the reader and not compared here; the usual checks still
            // apply to the traced call.
            const Verdict verdict =
                verify_text(subject, digit_run(characters), random_trailer(random), random, true);
            add_verdict(tally, subject, verdict);
            counts += ' ';
            counts += std::to_string(verdict.instructions);
        }
        for (const auto &c : edge_cases)
            add_verdict(tally, subject, verify_text(subject, c.text, random_trailer(random), random, true));
        std::cout << subject.name << " instructions for 0 to 12 digits:" << counts << "\n";
        expect_no_failures(subject, tally);
    }
}

struct BrokenRoutine {
    const char *name;
    Contestant routine;
    const char *failure; // how the report starts
};

// Each entry gives the start of the expected report. The callee must remove its one four-byte
// argument, hence "not 4" for both wrong returns. For the wrong value only "result " is fixed,
// because the numbers after it depend on the text.
const BrokenRoutine broken_routines[] = {
    {"clobbers_ebx", clobbers_ebx, "ebx changed"},
    {"clobbers_esi", clobbers_esi, "esi changed"},
    {"clobbers_edi", clobbers_edi, "edi changed"},
    {"clobbers_ebp", clobbers_ebp, "ebp changed"},
    {"returns_with_ret_0", returns_with_ret_0, "esp moved by 0, not 4"},
    {"returns_with_ret_8", returns_with_ret_8, "esp moved by 8, not 4"},
    {"leaves_direction_flag_set", leaves_direction_flag_set, "direction flag left set"},
    {"leaves_x87_value", leaves_x87_value, "x87 stack not empty"},
    {"changes_x87_control_word", changes_x87_control_word, "x87 control word changed"},
    {"writes_above_argument", writes_above_argument, "canary above the argument overwritten"},
    {"reads_one_byte_too_far", reads_one_byte_too_far, "fault: access violation"},
    {"executes_illegal_instruction", executes_illegal_instruction, "fault: illegal instruction"},
    {"returns_wrong_value", returns_wrong_value, "result "},
};

// Each broken routine is Tehex2dw plus one defect: exactly that defect, and
// nothing else, must be reported for every text.
TEST(HarnessCanFail, EveryBrokenRoutineIsReported) {
    std::mt19937 random(verification_seed());
    const Expectation *nibble_family = expectation_for("Tehex2dw");
    const Subject sound{"Tehex2dw", Tehex2dw, nibble_family};
    for (const auto &broken : broken_routines) {
        const Subject subject{broken.name, broken.routine, nibble_family};
        for (const char *text : {"", "1", "ABCDEF01", "12 34", "\xFF"}) {
            const Trailer trailer = random_trailer(random);
            // The sound routine must first pass with the same text and trailer, so that a failure
            // in the next call can be put down to the defect alone.
            ASSERT_TRUE(verify_text(sound, text, trailer, random).failures.empty());
            const Verdict verdict = verify_text(subject, text, trailer, random);
            // This has to be an ASSERT: with no failures reported, failures[0] below would read
            // past the end of an empty vector.
            ASSERT_EQ(verdict.failures.size(), 1u)
                << broken.name << " on " << hex_bytes(text) << ": " << failure_report(subject, verdict);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(verdict.failures[0].rfind(broken.failure, 0), 0u) << failure_report(subject, verdict);
        }
    }
}

TEST(HarnessCanFail, TheReportNamesRoutineCheckAndText) {
    std::mt19937 random(verification_seed());
    const Expectation *nibble_family = expectation_for("Tehex2dw");
    const Subject ebx{"clobbers_ebx", clobbers_ebx, nibble_family};
    // Compares the whole report. The text is shown as the bytes in hex with the terminator, so
    // "1a" appears as 31 61 00.
    EXPECT_EQ(failure_report(ebx, verify_text(ebx, "1a", {}, random)),
              "clobbers_ebx: ebx changed; text 31 61 00");
    const Subject wrong{"returns_wrong_value", returns_wrong_value, nibble_family};
    EXPECT_EQ(failure_report(wrong, verify_text(wrong, "1a", {}, random)),
              "returns_wrong_value: result 0x0000001B instead of 0x0000001A; text 31 61 00");
}

// A fault ends only the call it happens in, traced or not: the calls after
// it run and are checked as usual.
TEST(HarnessCanFail, AFaultEndsOnlyItsOwnCall) {
    std::mt19937 random(verification_seed());
    const Expectation *nibble_family = expectation_for("Tehex2dw");
    const Subject illegal{"executes_illegal_instruction", executes_illegal_instruction, nibble_family};
    const Subject too_far{"reads_one_byte_too_far", reads_one_byte_too_far, nibble_family};
    const Subject sound{"Tehex2dw", Tehex2dw, nibble_family};
    for (int round = 0; round < 50; ++round) {
        // Odd rounds are traced. Lengths repeat every 9 rounds and tracing every 2, so 18 rounds
        // cover each length from 0 to 8 both ways, and 50 rounds go through that more than twice.
        const bool trace = round % 2 == 1;
        const std::string text = digit_run(round % 9);
        EXPECT_FALSE(verify_text(illegal, text, {}, random, trace).failures.empty());
        EXPECT_FALSE(verify_text(too_far, text, {}, random, trace).failures.empty());
        // Runs straight after two faulting calls, so a handler, trace flag or register state left
        // behind by them would show up here as a failure of a sound routine.
        const Verdict verdict = verify_text(sound, text, {}, random, trace);
        EXPECT_TRUE(verdict.failures.empty()) << failure_report(sound, verdict);
    }
}

} // namespace
