#include "hexlab/measure/own_routine.h"

#include "hexlab/text/terminal_text.h"
#include "reference/hex_text.h"
#include "verification/edge_cases.h"
#include "verification/routine_check.h"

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

std::vector<std::string> check_verdicts(std::span<const OwnRoutine> routines) {
    std::vector<std::string> verdicts;
    for (const OwnRoutine &routine : routines)
        verdicts.push_back(routine.hash + (routine.wrong() ? "=wrong" : "=ok"));
    return verdicts;
}

// The run checked its routines before its first launch; a check of its own
// would cost every launch the random texts' 0.4 s again. A launch takes the
// run's verdicts for the very files the run checked, as their hashes show:
// the files' hashes, since a .asm is assembled for an address of the
// launch's own, and its bytes differ from the run's in the addresses in
// them. The run keeps the check's facts; a launch needs only to know which
// routines not to call.
std::string take_check_verdicts(std::span<OwnRoutine> routines, const std::vector<std::string> &verdicts) {
    if (verdicts.size() != routines.size())
        return "the run's check has " + std::to_string(verdicts.size()) +
               " routines of your own, this launch " + std::to_string(routines.size());
    for (std::size_t routine = 0; routine < routines.size(); ++routine) {
        OwnRoutine &own = routines[routine];
        const std::string &verdict = verdicts[routine];
        if (verdict != own.hash + "=ok" && verdict != own.hash + "=wrong")
            return "--routine " + in_quotes(own.path) + ": changed since the run checked it";
        own.failure = verdict == own.hash + "=ok" ? "" : "failed the run's check";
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
