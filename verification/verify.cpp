/*
 * Runs a contestant on one text and turns what happened into a list of failures. verify_text asks
 * the family's model for the expected value, lets bytes_read cut or extend the text to what the
 * routine may read, and calls it through call_at_guard, which adds a check of the text to those of
 * call_with_random_registers. failed_checks words the outcome, and add_verdict counts it and keeps
 * the first reports. The guarded storage and the call stack are single objects reused from call to
 * call, so calls must not overlap.
 */
#include "verification/verify.h"
#include "verification/guard_page.h"

#include <cstring>

namespace {

// Failures beyond this number are still counted in the tally, but no report is built for them.
constexpr std::size_t reports_kept = 10;

struct CheckName {
    CheckBit bit;
    const char *description;
};

// Reported in this order. esp_wrong is not listed, because its description needs the measured
// change and is built in failed_checks.
const CheckName check_names[] = {
    {ebx_changed, "ebx changed"},
    {esi_changed, "esi changed"},
    {edi_changed, "edi changed"},
    {ebp_changed, "ebp changed"},
    {canary_overwritten, "canary above the argument overwritten"},
    {direction_flag_set, "direction flag left set"},
    {x87_stack_not_empty, "x87 stack not empty"},
    {x87_control_changed, "x87 control word changed"},
    {text_written, "wrote to its text"},
};

GuardedText &guarded_text() {
    static GuardedText text;
    return text;
}

} // namespace

std::string bytes_read(const Expectation &expectation, const std::string &text, const Trailer &trailer) {
    const Reading reading = expectation.model(reinterpret_cast<const unsigned char *>(text.c_str()));
    // The index of the last byte, so the loop includes it. For "12" with end 2 and 3 bytes past
    // it, last is 5: 31 32 00 and trailer[0] to trailer[2]. A reading that ends inside the text
    // cuts the text there. The trailer index stays in range while end is at most text.size() and
    // bytes_past_end at most most_bytes_past_end.
    const std::size_t last = reading.end + expectation.bytes_past_end;
    std::string bytes;
    for (std::size_t i = 0; i <= last; ++i) {
        if (i < text.size())
            bytes += text[i];
        else if (i == text.size())
            bytes += '\0';
        else
            bytes += static_cast<char>(trailer[i - text.size() - 1]);
    }
    return bytes;
}

CallStack &call_stack() {
    static CallStack stack;
    return stack;
}

// No bytes, placed to end at the guard, start at the guard itself.
std::uintptr_t guard_address() { return reinterpret_cast<std::uintptr_t>(guarded_text().place("")); }

CallOutcome call_with_random_registers(Contestant routine, const char *text, std::mt19937 &random,
                                       bool trace) {
    CheckedCall call{};
    call.routine = routine;
    call.text = text;
    for (auto &value : call.registers)
        value = random();
    for (auto &value : call.canaries)
        value = random();
    call.trace = trace;
    CallStack &stack = call_stack();
    call.stack = stack.top();
    CallOutcome outcome = run_checked_call(call);
    // Skipped after a fault, which failed_checks reports alone anyway.
    if (!stack.canaries_kept() && outcome.fault == nullptr) outcome.failed_checks |= canary_overwritten;
    return outcome;
}

CallOutcome call_at_guard(Contestant routine, const std::string &bytes, bool trace, std::mt19937 &random) {
    // Points at the placed copy, while bytes keeps the original to compare it with after the call.
    const char *text = guarded_text().place(bytes);
    CallOutcome outcome = call_with_random_registers(routine, text, random, trace);
    // The text is the caller's: timed, a routine that writes it spoils it for
    // every routine after it.
    if (outcome.fault == nullptr && std::memcmp(text, bytes.data(), bytes.size()) != 0)
        outcome.failed_checks |= text_written;
    return outcome;
}

std::vector<std::string> failed_checks(const CallOutcome &outcome, std::uint32_t expected_value, bool traced,
                                       const std::vector<std::uint32_t> &expected_instructions,
                                       std::uint32_t characters) {
    std::vector<std::string> failures;
    // Nothing else is looked at after a fault, as the call did not run to its end.
    if (outcome.fault != nullptr) {
        std::string failure = std::string("fault: ") + outcome.fault;
        if (outcome.fault_address != 0)
            failure += " at " + hex32(static_cast<std::uint32_t>(outcome.fault_address));
        failures.push_back(failure);
        return failures;
    }
    for (const auto &check : check_names)
        if (outcome.failed_checks & check.bit) failures.push_back(check.description);
    // A plain ret pops the 4-byte return address and leaves the argument to the caller; a ret 4
    // would show up here as 8.
    if (outcome.failed_checks & esp_wrong)
        failures.push_back("esp moved by " + std::to_string(outcome.esp_change) + ", not 4");
    if (outcome.result != expected_value)
        failures.push_back("result " + hex32(outcome.result) + " instead of " + hex32(expected_value));
    if (!traced) return failures;
    // The size is tested before indexing: a list of 9 counts serves 0 to 8 characters, and 9
    // characters are reported as a failure instead of read past its end.
    if (characters >= expected_instructions.size())
        failures.push_back("no instruction count expected for " + std::to_string(characters) + " characters");
    else if (outcome.instructions != expected_instructions[characters])
        failures.push_back(std::to_string(outcome.instructions) + " instructions instead of " +
                           std::to_string(expected_instructions[characters]));
    return failures;
}

Verdict verify_text(const Subject &subject, const std::string &text, const Trailer &trailer,
                    std::mt19937 &random, bool trace) {
    const Expectation &expectation = subject.expectation;
    const Reading reading = expectation.model(reinterpret_cast<const unsigned char *>(text.c_str()));
    Verdict verdict;
    // Kept in the verdict so that failure_report shows the bytes as placed, trailer included.
    verdict.bytes = bytes_read(expectation, text, trailer);
    const CallOutcome outcome = call_at_guard(subject.routine, verdict.bytes, trace, random);
    verdict.failures =
        failed_checks(outcome, reading.value, trace, expectation.instructions, reading.characters);
    verdict.instructions = outcome.instructions;
    return verdict;
}

std::string failure_report(const Subject &subject, const Verdict &verdict) {
    std::string report = subject.name + ": ";
    for (std::size_t i = 0; i < verdict.failures.size(); ++i)
        report += (i > 0 ? "; " : "") + verdict.failures[i];
    return report + "; text " + hex_bytes(verdict.bytes);
}

void add_verdict(Tally &tally, const Subject &subject, const Verdict &verdict) {
    ++tally.texts;
    if (verdict.failures.empty()) return;
    ++tally.failed;
    if (tally.first_failures.size() < reports_kept)
        tally.first_failures.push_back(failure_report(subject, verdict));
}

Trailer random_trailer(std::mt19937 &random) {
    // One draw, so that the texts drawn after it stay those of a seed; the
    // bytes past the first four from a scramble of it.
    const std::uint32_t bits = random();
    // The product wraps at 32 bits. Its lowest byte is left out, as it depends on the lowest byte
    // of bits alone. A draw of 1 gives 01 00 00 00 79 37 9E.
    const std::uint32_t more = bits * 0x9E3779B1u;
    return {static_cast<unsigned char>(bits),       static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24),
            static_cast<unsigned char>(more >> 8),  static_cast<unsigned char>(more >> 16),
            static_cast<unsigned char>(more >> 24)};
}

std::string random_text(std::mt19937 &random) {
    static const char digits[] = "0123456789ABCDEFabcdef";
    // The first six are the characters just outside the three digit ranges: / and : around 0-9, @
    // and G around A-F, ` and g around a-f. They catch a range test that is off by one.
    static const char neighbours[] = "/:@G`g \x7F\x80\xA0\xFF\x01\x10\x19\x1A\x2F\xB0\xC6\xE6";
    std::string text(random() % 13, '\0');
    for (char &c : text) {
        // Of 100 kinds, 60 give a hex digit, 30 a neighbour and 10 a free byte. The sizeof - 1
        // keeps the arrays' own terminators out of the draw.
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
