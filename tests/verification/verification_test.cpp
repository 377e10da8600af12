// Every contestant of the roster through the checked call: calling
// convention, result against its family's model, read bounds at a guard
// page, instruction counts; and proof that the checks catch what they should.
#include "contestants/roster.h"
#include "tests/broken_routines.h"
#include "tests/expectations.h"
#include "verification/routine_check.h"
#include "verification/verify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

constexpr int random_texts_per_contestant = 1000000;

// What the verification holds a roster row to: its family's model from the
// roster, the rest from the expectations table.
Subject subject_of(const RosterEntry &entry) {
    const ContestantExpectation *expected = expectation_of(entry.name);
    if (expected == nullptr) ADD_FAILURE() << "nothing says what " << entry.name << " must do";
    if (family_model(entry.family) == nullptr)
        ADD_FAILURE() << entry.name << ": unknown family " << entry.family;
    return {entry.name, entry.routine,
            Expectation{family_model(entry.family), expected ? expected->bytes_past_end : 0,
                        expected ? expected->instructions : std::vector<std::uint32_t>{}}};
}

std::vector<Subject> roster_subjects() {
    std::vector<Subject> subjects;
    for (std::uint32_t i = 0; i < roster_size; ++i)
        subjects.push_back(subject_of(roster[i]));
    return subjects;
}

// The broken routines are Tehex2dw with one defect each: held to its row.
Subject broken_subject(const char *name, Contestant routine) {
    Subject subject = subject_of(*roster_entry("Tehex2dw"));
    subject.name = name;
    subject.routine = routine;
    return subject;
}

std::uint32_t verification_seed() {
    static const std::uint32_t seed = [] {
        const char *given = std::getenv("HEXBENCH_VERIFY_SEED");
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

void expect_no_failures(const Subject &subject, const Tally &tally) {
    EXPECT_EQ(tally.failed, 0u) << subject.name << " failed " << tally.failed << " of " << tally.texts
                                << " texts, first:\n"
                                << reports(tally);
}

const Trailer fixed_trailers[] = {{0, 0, 0}, {0xFF, 0xFF, 0xFF}, {'7', '7', '7'}, {' ', 0x80, 'A'}};

// Texts of 0 to 12 characters that all count, for every family.
std::string digit_run(std::size_t characters) {
    return std::string("123456789ABCDEF0abcd").substr(0, characters);
}

// The models are what every contestant is held against: they must give the
// values of the edge-case table themselves, for every family it has a column of.
TEST(FamilyModels, GiveTheTablesValues) {
    for (const auto &c : edge_cases()) {
        SCOPED_TRACE("text " + hex_bytes(c.text));
        const auto *text = reinterpret_cast<const unsigned char *>(c.text.c_str());
        ASSERT_FALSE(c.by_family.empty());
        for (const auto &[family, value] : c.by_family) {
            const FamilyModel model = family_model(family);
            ASSERT_NE(model, nullptr) << "a column for an unknown family: " << family;
            EXPECT_EQ(model(text).value, value) << family;
        }
    }
    // The ninth character of a long run is never read.
    EXPECT_EQ(table_model(reinterpret_cast<const unsigned char *>("123456789")).end, 7u);
}

TEST(ContestantVerification, EdgeCasesAndEveryTextOfOneAndTwoBytes) {
    std::mt19937 random(verification_seed());
    for (const auto &subject : roster_subjects()) {
        Tally tally;
        for (const auto &c : edge_cases())
            for (const auto &trailer : fixed_trailers)
                add_verdict(tally, subject, verify_text(subject, c.text, trailer, random));
        for (int first = 0; first < 256; ++first) {
            add_verdict(tally, subject,
                        verify_text(subject, std::string(1, static_cast<char>(first)), random_trailer(random),
                                    random));
            for (int second = 0; second < 256; ++second) {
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
    std::mt19937 registers(seed ^ 0x5EED5EEDu);
    for (const auto &subject : roster_subjects()) {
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
    for (const auto &c : edge_cases())
        texts.push_back(c.text);
    for (std::size_t characters = 0; characters <= 12; ++characters)
        texts.push_back(digit_run(characters));
    const std::uintptr_t guard = guard_address();
    for (const auto &subject : roster_subjects()) {
        for (const auto &text : texts) {
            std::string bytes = bytes_read(subject.expectation, text, random_trailer(random));
            bytes.pop_back();
            const CallOutcome outcome = call_at_guard(subject.routine, bytes, false, random);
            EXPECT_NE(outcome.fault, nullptr)
                << subject.name << " did not read the last byte of " << hex_bytes(text);
            EXPECT_EQ(outcome.fault_address, guard) << subject.name << ", text " << hex_bytes(text);
        }
    }
}

// A contestant that reads past the byte that ends its text reads all those
// bytes, and its result does not depend on them.
TEST(ContestantVerification, BytesReadPastTheEndAreReadAndIgnored) {
    std::mt19937 random(verification_seed());
    for (const auto &subject : roster_subjects()) {
        if (subject.expectation.bytes_past_end == 0) continue;
        for (const auto &c : edge_cases()) {
            Tally tally;
            for (const auto &trailer : fixed_trailers)
                add_verdict(tally, subject, verify_text(subject, c.text, trailer, random));
            for (int round = 0; round < 16; ++round)
                add_verdict(tally, subject, verify_text(subject, c.text, random_trailer(random), random));
            expect_no_failures(subject, tally);

            std::string one_short = bytes_read(subject.expectation, c.text, {1, 2, 3});
            one_short.pop_back();
            EXPECT_NE(call_at_guard(subject.routine, one_short, false, random).fault, nullptr)
                << subject.name << ": no fault with one byte less past the end of " << hex_bytes(c.text);
        }
    }
}

TEST(ContestantVerification, InstructionCountsBySingleStepping) {
    std::mt19937 random(verification_seed());
    for (const auto &subject : roster_subjects()) {
        Tally tally;
        std::string counts;
        for (std::size_t characters = 0; characters <= 12; ++characters) {
            const Verdict verdict =
                verify_text(subject, digit_run(characters), random_trailer(random), random, true);
            add_verdict(tally, subject, verdict);
            counts += ' ';
            counts += std::to_string(verdict.instructions);
        }
        for (const auto &c : edge_cases())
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
    {"writes_its_text", writes_its_text, "wrote to its text"},
    {"reads_one_byte_too_far", reads_one_byte_too_far, "fault: access violation"},
    {"executes_illegal_instruction", executes_illegal_instruction, "fault: illegal instruction"},
    {"returns_wrong_value", returns_wrong_value, "result "},
};

// Each broken routine is Tehex2dw plus one defect: exactly that defect, and
// nothing else, must be reported for every text.
TEST(HarnessCanFail, EveryBrokenRoutineIsReported) {
    std::mt19937 random(verification_seed());
    const Subject sound = subject_of(*roster_entry("Tehex2dw"));
    for (const auto &broken : broken_routines) {
        const Subject subject = broken_subject(broken.name, broken.routine);
        for (const char *text : {"", "1", "ABCDEF01", "12 34", "\xFF"}) {
            const Trailer trailer = random_trailer(random);
            ASSERT_TRUE(verify_text(sound, text, trailer, random).failures.empty());
            const Verdict verdict = verify_text(subject, text, trailer, random);
            ASSERT_EQ(verdict.failures.size(), 1u)
                << broken.name << " on " << hex_bytes(text) << ": " << failure_report(subject, verdict);
            EXPECT_EQ(verdict.failures[0].rfind(broken.failure, 0), 0u) << failure_report(subject, verdict);
        }
    }
}

TEST(HarnessCanFail, TheReportNamesRoutineCheckAndText) {
    std::mt19937 random(verification_seed());
    const Subject ebx = broken_subject("clobbers_ebx", clobbers_ebx);
    EXPECT_EQ(failure_report(ebx, verify_text(ebx, "1a", {}, random)),
              "clobbers_ebx: ebx changed; text 31 61 00");
    const Subject wrong = broken_subject("returns_wrong_value", returns_wrong_value);
    EXPECT_EQ(failure_report(wrong, verify_text(wrong, "1a", {}, random)),
              "returns_wrong_value: result 0x0000001B instead of 0x0000001A; text 31 61 00");
}

// A fault ends only the call it happens in, traced or not: the calls after
// it run and are checked as usual.
TEST(HarnessCanFail, AFaultEndsOnlyItsOwnCall) {
    std::mt19937 random(verification_seed());
    const Subject illegal = broken_subject("executes_illegal_instruction", executes_illegal_instruction);
    const Subject too_far = broken_subject("reads_one_byte_too_far", reads_one_byte_too_far);
    const Subject sound = subject_of(*roster_entry("Tehex2dw"));
    for (int round = 0; round < 50; ++round) {
        const bool trace = round % 2 == 1;
        const std::string text = digit_run(round % 9);
        EXPECT_FALSE(verify_text(illegal, text, {}, random, trace).failures.empty());
        EXPECT_FALSE(verify_text(too_far, text, {}, random, trace).failures.empty());
        const Verdict verdict = verify_text(sound, text, {}, random, trace);
        EXPECT_TRUE(verdict.failures.empty()) << failure_report(sound, verdict);
    }
}

} // namespace

#ifndef _WIN32
namespace {
volatile std::sig_atomic_t users_alarms = 0;
void count_users_alarm(int) { users_alarms = users_alarms + 1; }
} // namespace

// A time limit takes SIGALRM for its ticks: a SIGALRM someone sends meanwhile
// reaches the handler the user had, and the handler is the user's again after.
TEST(CallTimeLimit, GivesTheUsersAlarmToTheUsersHandler) {
    struct sigaction users {
    }, before{};
    users.sa_handler = count_users_alarm;
    sigemptyset(&users.sa_mask);
    sigaction(SIGALRM, &users, &before);
    users_alarms = 0;
    {
        const CallTimeLimit limit(call_time_limit_milliseconds);
        kill(getpid(), SIGALRM);
        EXPECT_EQ(users_alarms, 1);
    }
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, count_users_alarm);
    kill(getpid(), SIGALRM);
    EXPECT_EQ(users_alarms, 2);
    sigaction(SIGALRM, &before, nullptr);
}
#endif
