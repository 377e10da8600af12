// Checking a contestant text by text: each call goes through the checked
// call, with the byte that ends the routine's reading as the last readable
// byte, and its result and instruction count are held against its family.
#pragma once

#include "reference/hex_text.h"
#include "reference/models.h"
#include "verification/checked_call.h"
#include "verification/guard_page.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What a contestant must do, beyond computing its family's value.
struct Expectation {
    FamilyModel model;
    std::uint32_t bytes_past_end;            // read after the byte that ends the reading
    std::vector<std::uint32_t> instructions; // executed, by characters folded
};

struct Subject {
    std::string name;
    Contestant routine;
    Expectation expectation;
};

// The most bytes past the byte that ends its reading that a routine may
// read; the lab's texts have as many readable bytes after their terminator.
constexpr std::uint32_t most_bytes_past_end = 7;

// What lies behind a text's terminator, for routines that read past it.
using Trailer = std::array<unsigned char, most_bytes_past_end>;

// The bytes a routine of this expectation reads of text, its terminator and
// trailer: from the first up to the last one it may read.
std::string bytes_read(const Expectation &expectation, const std::string &text, const Trailer &trailer);

// Random bytes to lie behind a terminator, from one draw.
Trailer random_trailer(std::mt19937 &random);

// Lengths 0 to 12, mostly hex digits and the codes around their ranges.
std::string random_text(std::mt19937 &random);

// The first unreadable byte, right after the storage that call_at_guard uses.
std::uintptr_t guard_address();

// The stack every checked call runs on.
CallStack &call_stack();

// A checked call of routine on text, with registers and canaries drawn from
// random, so that no routine passes by what it happens to find in them.
CallOutcome call_with_random_registers(Contestant routine, const char *text, std::mt19937 &random,
                                       bool trace = false);

// A checked call of routine on bytes placed so that their last byte is the
// last readable one, with fresh random registers and canaries.
CallOutcome call_at_guard(Contestant routine, const std::string &bytes, bool trace, std::mt19937 &random);

// One description per failed check of a call; empty when it kept every
// promise. The instruction count is checked when the call was traced, against
// expected_instructions[characters].
std::vector<std::string> failed_checks(const CallOutcome &outcome, std::uint32_t expected_value, bool traced,
                                       const std::vector<std::uint32_t> &expected_instructions,
                                       std::uint32_t characters);

struct Verdict {
    std::string bytes; // as placed for the call
    std::vector<std::string> failures;
    std::uint32_t instructions;
};

Verdict verify_text(const Subject &subject, const std::string &text, const Trailer &trailer,
                    std::mt19937 &random, bool trace = false);

// "name: check; check; text 31 32 00"
std::string failure_report(const Subject &subject, const Verdict &verdict);

// Texts checked and failed, with the reports of the first few failures.
struct Tally {
    std::uint64_t texts = 0;
    std::uint64_t failed = 0;
    std::vector<std::string> first_failures;
};

void add_verdict(Tally &tally, const Subject &subject, const Verdict &verdict);
