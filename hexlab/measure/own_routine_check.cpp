#include "hexlab/measure/own_routine.h"

#include "hexlab/text/terminal_text.h"

#include "reference/hex_text.h"
#include "verification/edge_cases.h"
#include "verification/routine_check.h"
#include <cstdio>
#include <cstdlib>

namespace {

// What the random texts of all routines take together, beyond the texts
// that are always checked, so that checking stays within about a second.
constexpr double random_texts_seconds = 0.4;

std::vector<std::string> edge_case_texts() {
    std::vector<std::string> texts;
    for (const EdgeCase &edge_case : edge_cases())
        texts.push_back(edge_case.text);
    return texts;
}

} // namespace

void check_own_routines(std::span<OwnRoutine> routines, const std::vector<std::string> &run_texts,
                        std::uint32_t seed) {
    if (routines.empty()) return;
    std::vector<std::string> texts = edge_case_texts();
    texts.insert(texts.end(), run_texts.begin(), run_texts.end());
    for (OwnRoutine &routine : routines) {
        const auto start = reinterpret_cast<std::uintptr_t>(routine.loaded);
        const RoutineUnderCheck subject{routine.lab.routine, start, start + routine.binary.size(),
                                        family_model(routine.family), routine.bytes_past_end};
        const RoutineCheck check = check_routine_contained(
            subject, texts, seed, random_texts_seconds / static_cast<double>(routines.size()));
        routine.failure = check.failure;
        routine.texts_checked = check.texts;
        routine.check_seconds = check.seconds;
    }
}

std::vector<std::string> check_verdicts(std::span<const OwnRoutine> routines,
                                        const std::uint8_t *code_address) {
    char address[24];
    std::snprintf(address, sizeof address, "at:%#lx",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(code_address)));
    std::vector<std::string> verdicts{address};
    for (const OwnRoutine &routine : routines)
        verdicts.push_back(routine.hash + "/" + routine.binary_hash + (routine.wrong() ? "=wrong" : "=ok"));
    return verdicts;
}

const std::uint8_t *code_address_in(const std::vector<std::string> &verdicts) {
    if (verdicts.empty() || !verdicts.front().starts_with("at:")) return nullptr;
    return reinterpret_cast<const std::uint8_t *>(
        static_cast<std::uintptr_t>(std::strtoul(verdicts.front().c_str() + 3, nullptr, 16)));
}

// The run checked its routines before its first launch; a check of its own
// would cost every launch the random texts' 0.4 s again. A launch places
// its routines where the run did, and a .asm assembles for its address: the
// same bytes unless the assembly has changed (an %include edited, a --nasm
// that assembles otherwise), which the bytes' hashes show. Where the
// launch cannot have those addresses, its bytes differ from the run's in
// the addresses in them, and it checks them again. The run keeps the
// check's facts; a launch needs only to know which routines not to call.
std::string take_check_verdicts(std::span<OwnRoutine> routines, const std::uint8_t *code_address,
                                const std::vector<std::string> &verdicts,
                                const std::vector<std::string> &texts, std::uint32_t seed) {
    if (routines.empty() && verdicts.empty()) return "";
    if (verdicts.size() != routines.size() + 1 || !code_address_in(verdicts))
        return "the run's check has " + std::to_string(verdicts.size() - (verdicts.empty() ? 0 : 1)) +
               " routines of your own, this launch " + std::to_string(routines.size());
    const bool placed_as_run = code_address == code_address_in(verdicts);
    if (!placed_as_run) check_own_routines(routines, texts, seed);
    for (std::size_t routine = 0; routine < routines.size(); ++routine) {
        OwnRoutine &routine_here = routines[routine];
        const std::string &verdict = verdicts[routine + 1];
        const std::string file = routine_here.hash + "/";
        const std::string bytes = file + routine_here.binary_hash;
        const std::string named = "--routine " + in_quotes(routine_here.path);
        if (!verdict.starts_with(file)) return named + ": changed since the run checked it";
        const bool wrong = verdict.ends_with("=wrong");
        if (placed_as_run) {
            if (verdict != bytes + "=ok" && verdict != bytes + "=wrong")
                return named + ": assembled to other bytes in this launch than those the run checked";
            routine_here.failure = wrong ? "failed the run's check" : "";
        } else if (routine_here.wrong() != wrong) {
            return named + ": " + (wrong ? "passed" : "failed") +
                   " this launch's check, placed elsewhere, and " + (wrong ? "failed" : "passed") +
                   " the run's";
        } else if (wrong) {
            routine_here.failure = "failed the run's check";
        }
    }
    return "";
}

std::vector<std::string> run_texts(const std::vector<LabText> &texts) {
    std::vector<std::string> bytes;
    for (const LabText &text : texts)
        bytes.push_back(text.bytes);
    return bytes;
}

std::vector<CodeToPlace> code_to_place(std::span<const OwnRoutine> routines) {
    std::vector<CodeToPlace> code = contestant_code();
    for (const OwnRoutine &routine : routines)
        if (!routine.wrong()) code.push_back({0, routine.lab.routine, routine.code_size, &routine.lab});
    return code;
}
