// The limit baselines (limits.asm): each family's results by the quickest
// known techniques, timed beside the contestants so that every routine's
// distance to what the processor can do shows. Each runs only where the
// processor has its instruction set, and only once the same check as a
// routine of one's own has passed.
#pragma once

#include "contestants/contestants.h"
#include "hexlab/system/processor_facts.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class InstructionSet { base, ssse3, bmi2, avx512_vbmi };

struct LimitRoutine {
    const char *name;
    const char *family; // its reference model (reference/models.h)
    InstructionSet needs;
    std::uint32_t bytes_past_end; // it may read after the byte that ends its reading
    Contestant routine;
};

std::span<const LimitRoutine> limit_routines();

extern "C" {
// The first byte of limits.asm's code and the first past it, for where a
// fault lies and where the last baseline ends.
extern const std::uint8_t limits_code_start[];
extern const std::uint8_t limits_code_end[];
}
// The baseline called name, or nullptr.
const LimitRoutine *limit_routine(std::string_view name);

// "SSSE3", "BMI1 and BMI2", "AVX-512 VBMI (with F, BW, VL)".
const char *instruction_set_name(InstructionSet set);
bool processor_has(const ProcessorFacts &processor, InstructionSet set);

enum class LimitState { verified, wrong, skipped };

// What the run found of one baseline before timing it.
struct LimitVerdict {
    std::string name;
    LimitState state = LimitState::skipped;
    std::string why; // the failed check, or what the processor lacks
    std::uint64_t texts = 0;
    double seconds = 0;
};

// Every baseline the processor can run, checked on the edge-case table, the
// run's texts, every text of one and two bytes and random texts from the
// seed; the others skipped, saying why. With names in only, those alone
// (--only); the rest have no verdict and are not timed.
std::vector<LimitVerdict> check_limit_routines(const ProcessorFacts &processor,
                                               const std::vector<std::string> &run_texts, std::uint32_t seed,
                                               const std::vector<std::string> &only = {});

// For the launches of a run: "name=verified", "name=wrong", "name=skipped".
std::vector<std::string> limit_verdict_words(const std::vector<LimitVerdict> &verdicts);
// The run's verdicts back from those words; empty text when each names a
// baseline once, else what is wrong with them.
std::string limit_verdicts_from(const std::vector<std::string> &words, std::vector<LimitVerdict> &verdicts);

// The verdict on the baseline called name; nullptr for a routine that is none.
const LimitVerdict *verdict_on(const std::vector<LimitVerdict> &verdicts, std::string_view name);
