/*
 * Tries a routine on many texts and puts the first broken promise into words. check_routine sets a
 * time limit and hands over to check_within_limit, which feeds the given texts, then the short
 * ones, then random ones to call_failure. That builds the bytes the routine may read, makes one
 * call through call_placed and describes a fault or failed check; an empty description lets the
 * loop go on. The calls share one guarded text storage and one stack, so they run one after
 * another, and fault_text finds out what was overrun by comparing the fault's address with the
 * guards of both.
 */
#include "verification/routine_check.h"

#include "platform/pages.h"
#include "reference/hex_text.h"
#include "verification/verify.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// The i386 page size: a fault less than this far past the start of a guard counts as a hit on that
// guard.
constexpr std::uintptr_t guard_size = 4096;

std::string plural(std::uintptr_t count, const char *unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// Linux's numbers of the i386 system calls a routine is likeliest to try.
std::string system_call_name(std::int32_t number) {
    static const std::pair<std::int32_t, const char *> names[] = {
        {1, "exit"},           {2, "fork"},
        {3, "read"},           {4, "write"},
        {5, "open"},           {6, "close"},
        {11, "execve"},        {20, "getpid"},
        {26, "ptrace"},        {27, "alarm"},
        {29, "pause"},         {37, "kill"},
        {45, "brk"},           {67, "sigaction"},
        {91, "munmap"},        {104, "setitimer"},
        {120, "clone"},        {125, "mprotect"},
        {126, "sigprocmask"},  {162, "nanosleep"},
        {174, "rt_sigaction"}, {175, "rt_sigprocmask"},
        {190, "vfork"},        {192, "mmap2"},
        {238, "tkill"},        {252, "exit_group"},
        {270, "tgkill"},       {295, "openat"}};
    char text[48];
    // The bare number comes first and stays when the table lacks it: 5 becomes "5 (open)", 9 stays
    // "9".
    std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
    for (const auto &[known, name] : names)
        if (known == number) std::snprintf(text, sizeof text, "%d (%s)", static_cast<int>(number), name);
    return text;
}

std::string fault_text(const RoutineUnderCheck &routine, const CallOutcome &outcome) {
    const std::string place = instruction_place(routine, outcome.fault_instruction);
    const std::uintptr_t guard = guard_address();
    // The >= comes first because the unsigned difference would wrap for an address below the
    // guard. The last readable byte lies bytes_past_end after the ending byte, so the guard starts
    // one further: with 3 allowed, a fault at guard + 0 is 4 bytes past, one at guard + 2 is 6.
    if (outcome.fault_address >= guard && outcome.fault_address - guard < guard_size) {
        const std::uintptr_t past = routine.bytes_past_end + 1 + (outcome.fault_address - guard);
        return "reads " + plural(past, "byte") + " past the byte that ends its reading (" +
               std::to_string(routine.bytes_past_end) + " allowed), at " + place;
    }
    std::string text = std::string(outcome.fault);
    if (outcome.system_call >= 0) text.append(" ").append(system_call_name(outcome.system_call));
    text.append(" at ").append(place);
    // The checked call's stack: the routine enters with esp 24 bytes below
    // its top, at the return address.
    const CallStack &stack = call_stack();
    const auto entry_esp = reinterpret_cast<std::uintptr_t>(stack.top()) - 24;
    // The address is added where it tells more than the place does: a time limit or trap reports
    // 0, and a failed fetch of the instruction itself has the instruction's own address.
    if (outcome.fault_address >= stack.upper_guard() &&
        outcome.fault_address - stack.upper_guard() < guard_size)
        text.append(", touching its caller's stack above its argument, at esp+")
            .append(std::to_string(outcome.fault_address - entry_esp))
            .append(" of its entry");
    else if (outcome.fault_address >= stack.lower_guard() &&
             outcome.fault_address - stack.lower_guard() < guard_size)
        text.append(", past the ")
            .append(std::to_string(CallStack::room / 1024))
            .append(" KiB of stack it is given");
    else if (outcome.fault_address != 0 && outcome.fault_address != outcome.fault_instruction)
        text += ", touching " + hex32(static_cast<std::uint32_t>(outcome.fault_address));
    return text;
}

// At the guard page; a text longer than the page before it lies in memory
// of its own with zero bytes after it, where faults are caught all the same.
// No exception: the contained check's first one would make a system call.
CallOutcome call_placed(Contestant entry, const std::string &bytes, std::mt19937 &random) {
    if (bytes.size() <= platform::page_size()) return call_at_guard(entry, bytes, false, random);
    const std::string padded = bytes + std::string(4, '\0');
    return call_with_random_registers(entry, padded.c_str(), random);
}

// Empty when the call on text kept every promise; else what it broke.
std::string call_failure(const RoutineUnderCheck &routine, const std::string &text, std::mt19937 &random) {
    // The instruction counts stay empty because these calls are not traced; failed_checks, told so
    // by false, returns before it looks at its last two arguments.
    const Expectation expectation{routine.model, routine.bytes_past_end, {}};
    const std::string bytes = bytes_read(expectation, text, random_trailer(random));
    const CallOutcome outcome = call_placed(routine.entry, bytes, random);
    std::string failure;
    // A faulted call has no result to compare, so the fault is reported alone.
    if (outcome.fault != nullptr) {
        failure = fault_text(routine, outcome);
    } else {
        const std::uint32_t expected =
            routine.model(reinterpret_cast<const unsigned char *>(text.c_str())).value;
        for (const std::string &check : failed_checks(outcome, expected, false, {}, 0))
            failure += (failure.empty() ? "" : "; ") + check;
    }
    if (failure.empty()) return failure;
    // The text up to the byte that ends its reading, without the trailer.
    const std::size_t end = routine.model(reinterpret_cast<const unsigned char *>(text.c_str())).end;
    // end is an index, hence the + 1: for the text "12" read up to its terminator, end is 2 and 31
    // 32 00 is shown.
    return failure + "; text " + hex_bytes(bytes.substr(0, end + 1));
}

} // namespace

std::string instruction_place(const RoutineUnderCheck &routine, std::uintptr_t instruction) {
    char text[48];
    const auto entry = reinterpret_cast<std::uintptr_t>(routine.entry);
    // code_end is the first address after the code. The entry may lie behind code_start, so
    // offsets can be negative: with the entry at 0x1010, 0x102C gives entry+0x1C and 0x1008 gives
    // entry-0x8.
    if (instruction < routine.code_start || instruction >= routine.code_end)
        std::snprintf(text, sizeof text, "0x%08X, outside the routine", static_cast<unsigned>(instruction));
    else if (instruction >= entry)
        std::snprintf(text, sizeof text, "entry+0x%X", static_cast<unsigned>(instruction - entry));
    else
        std::snprintf(text, sizeof text, "entry-0x%X", static_cast<unsigned>(entry - instruction));
    return text;
}

RoutineCheck check_routine(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                           std::uint32_t seed, double random_seconds) {
    // The limit holds as long as this local lives, which covers the whole check below.
    const CallTimeLimit limit(call_time_limit_milliseconds, routine.code_start, routine.code_end);
    return check_within_limit(routine, texts, seed, random_seconds);
}

RoutineCheck check_within_limit(const RoutineUnderCheck &routine, const std::vector<std::string> &texts,
                                std::uint32_t seed, double random_seconds) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // Trailers, registers and canaries draw from this generator, the random texts from
    // text_random. Kept apart, the sequence of random texts depends on the seed alone, not on how
    // many calls came before.
    std::mt19937 random(seed ^ 0x5EED5EEDu);
    RoutineCheck check;
    // Counts the text before judging it, so the failing one is included in texts.
    const auto passes = [&](const std::string &text) {
        ++check.texts;
        check.failure = call_failure(routine, text, random);
        return check.failure.empty();
    };
    const auto done = [&]() {
        check.seconds = std::chrono::duration<double>(clock::now() - start).count();
        return check;
    };
    for (const std::string &text : texts)
        if (!passes(text)) return done();
    // Bytes start at 1, since a zero would end the C string early. That makes 255 * (1 + 255) =
    // 65280 texts.
    for (int first = 1; first < 256; ++first) {
        if (!passes(std::string(1, static_cast<char>(first)))) return done();
        for (int second = 1; second < 256; ++second)
            if (!passes({static_cast<char>(first), static_cast<char>(second)})) return done();
    }
    std::mt19937 text_random(seed);
    // Timed from here, so the fixed texts above do not use up random_seconds.
    const auto random_until = clock::now() + std::chrono::duration<double>(random_seconds);
    // The clock is read once per 1000 texts, and the body runs before the first look: even
    // random_seconds of 0 gives 1000 random texts.
    do {
        for (int i = 0; i < 1000; ++i)
            if (!passes(random_text(text_random))) return done();
    } while (clock::now() < random_until);
    return done();
}
