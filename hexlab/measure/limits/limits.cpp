/*
 * Holds the table of limit baselines and decides which of them may be measured.
 * check_limit_routines goes through the table, skips what the processor cannot run and has the
 * rest checked against the model of their family, giving one verdict each. limit_verdict_words and
 * limit_verdicts_from carry those verdicts as short words, so that a receiver need not repeat the
 * check. The table's names are the keys throughout: in the choice of routines, the words and the
 * lookups.
 */
#include "hexlab/measure/limits/limits.h"

#include "hexlab/measure/sampling.h"
#include "verification/edge_cases.h"
#include "verification/routine_check.h"

#include <algorithm>

extern "C" {
std::uint32_t HEXBENCH_STDCALL limit_ssse3(const char *text);
std::uint32_t HEXBENCH_STDCALL limit_swar(const char *text);
std::uint32_t HEXBENCH_STDCALL limit_pext(const char *text);
std::uint32_t HEXBENCH_STDCALL limit_vbmi(const char *text);
std::uint32_t HEXBENCH_STDCALL limit_arithmetic_ssse3(const char *text);
std::uint32_t HEXBENCH_STDCALL limit_nibble_ssse3(const char *text);
}

namespace {

// In each row the family selects the model the routine is checked against, the instruction set
// decides whether it runs at all, and the number is the count of bytes past the text's end that is
// passed to the check.
constexpr LimitRoutine routines[] = {
    {"limit_ssse3", "table", InstructionSet::ssse3, 7, limit_ssse3},
    {"limit_swar", "table", InstructionSet::base, 7, limit_swar},
    {"limit_pext", "table", InstructionSet::bmi2, 7, limit_pext},
    {"limit_vbmi", "table", InstructionSet::avx512_vbmi, 7, limit_vbmi},
    {"limit_arithmetic_ssse3", "arithmetic", InstructionSet::ssse3, 7, limit_arithmetic_ssse3},
    {"limit_nibble_ssse3", "nibble", InstructionSet::ssse3, 7, limit_nibble_ssse3},
};

// The random texts of all baselines together, beyond those always checked.
constexpr double random_texts_seconds = 0.1;

const char *state_word(LimitState state) {
    switch (state) {
    case LimitState::verified:
        return "verified";
    case LimitState::wrong:
        return "wrong";
    case LimitState::skipped:
        return "skipped";
    }
    return "skipped";
}

LimitVerdict check_one(const LimitRoutine &routine, const std::vector<std::string> &texts,
                       std::uint32_t seed) {
    // The code bounds are those of the whole block of limit routines, the same for each of them,
    // not of the single routine.
    const RoutineUnderCheck subject{routine.routine, reinterpret_cast<std::uintptr_t>(limits_code_start),
                                    reinterpret_cast<std::uintptr_t>(limits_code_end),
                                    family_model(routine.family), routine.bytes_past_end};
    // The time is split by the size of the table: six rows get about 0.017 seconds each, also when
    // `only` picks fewer.
    const RoutineCheck check =
        check_routine(subject, texts, seed, random_texts_seconds / static_cast<double>(std::size(routines)));
    LimitVerdict verdict{routine.name, check.failure.empty() ? LimitState::verified : LimitState::wrong,
                         check.failure, check.texts, check.seconds};
    return verdict;
}

} // namespace

std::span<const LimitRoutine> limit_routines() { return routines; }

const LimitRoutine *limit_routine(std::string_view name) {
    for (const LimitRoutine &routine : routines)
        if (name == routine.name) return &routine;
    return nullptr;
}

const char *instruction_set_name(InstructionSet set) {
    switch (set) {
    case InstructionSet::base:
        return "the base instruction set";
    case InstructionSet::ssse3:
        return "SSSE3";
    case InstructionSet::bmi2:
        return "BMI1 and BMI2";
    case InstructionSet::avx512_vbmi:
        return "AVX-512 VBMI (with F, BW, VL and the system's saving of its registers)";
    }
    return "";
}

// BMI needs both flags, because routines of that set are described as using BMI1 and BMI2
// together.
bool processor_has(const ProcessorFacts &processor, InstructionSet set) {
    switch (set) {
    case InstructionSet::base:
        return true;
    case InstructionSet::ssse3:
        return processor.ssse3;
    case InstructionSet::bmi2:
        return processor.bmi1 && processor.bmi2;
    case InstructionSet::avx512_vbmi:
        return processor.avx512_vbmi;
    }
    return false;
}

std::vector<LimitVerdict> check_limit_routines(const ProcessorFacts &processor,
                                               const std::vector<std::string> &run_texts, std::uint32_t seed,
                                               const std::vector<std::string> &only) {
    // Edge cases come first, then the run's own texts, and every routine checked gets the same
    // list.
    std::vector<std::string> texts;
    for (const EdgeCase &edge_case : edge_cases())
        texts.push_back(edge_case.text);
    texts.insert(texts.end(), run_texts.begin(), run_texts.end());
    std::vector<LimitVerdict> verdicts;
    for (const LimitRoutine &routine : routines) {
        // An empty `only` means all baselines. A name in it that the table lacks is passed over
        // without a word.
        if (!only.empty() && std::find(only.begin(), only.end(), routine.name) == only.end()) continue;
        // This test must come before check_one, which calls the routine: an instruction the
        // processor lacks would end the process.
        if (!processor_has(processor, routine.needs))
            verdicts.push_back({routine.name, LimitState::skipped,
                                std::string("the processor has no ") + instruction_set_name(routine.needs), 0,
                                0});
        else
            verdicts.push_back(check_one(routine, texts, seed));
    }
    return verdicts;
}

std::vector<std::string> limit_verdict_words(const std::vector<LimitVerdict> &verdicts) {
    std::vector<std::string> words;
    for (const LimitVerdict &verdict : verdicts)
        words.push_back(verdict.name + "=" + state_word(verdict.state));
    return words;
}

// Reads words such as "limit_swar=verified" and returns an empty string on success, else the
// complaint. After a complaint `verdicts` still holds the words read before the bad one.
std::string limit_verdicts_from(const std::vector<std::string> &words, std::vector<LimitVerdict> &verdicts) {
    verdicts.clear();
    for (const std::string &word : words) {
        const std::size_t equals = word.find('=');
        // Without an equals sign, substr takes the whole word, and the next test refuses it. That
        // test also refuses a second verdict on the same baseline.
        const LimitRoutine *routine = limit_routine(word.substr(0, equals));
        if (equals == std::string::npos || !routine || verdict_on(verdicts, routine->name))
            return "the run's check of the limit baselines: " + word + " is not one of its";
        LimitVerdict verdict;
        verdict.name = routine->name;
        bool known = false;
        // Goes through state_word, so reading and writing cannot drift apart; a new state has to
        // be added to this list as well.
        for (const LimitState state : {LimitState::verified, LimitState::wrong, LimitState::skipped})
            if (word.substr(equals + 1) == state_word(state)) {
                verdict.state = state;
                known = true;
            }
        if (!known) return "the run's check of the limit baselines: " + word + " is not one of its";
        // The words carry no reason, so a general one stands in for the original.
        if (verdict.state == LimitState::wrong) verdict.why = "failed the run's check";
        if (verdict.state == LimitState::skipped) verdict.why = "skipped by the run";
        verdicts.push_back(std::move(verdict));
    }
    return "";
}

// The pointer leads into `verdicts` and is good only until that vector grows or is cleared.
const LimitVerdict *verdict_on(const std::vector<LimitVerdict> &verdicts, std::string_view name) {
    const auto found = std::find_if(verdicts.begin(), verdicts.end(),
                                    [&](const LimitVerdict &verdict) { return verdict.name == name; });
    return found == verdicts.end() ? nullptr : &*found;
}
