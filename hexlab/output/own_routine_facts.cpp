/*
 * Renders the measurement's own routines in two forms, a line of prose and a JSON object, both
 * read straight from the same OwnRoutine fields. own_routines_text joins the lines
 * own_routine_text builds, while own_routines_fields walks the list itself, so a fact added to one
 * form has to be added to the other by hand. In both, wrong() alone decides whether the failure is
 * shown.
 */
#include "hexlab/output/own_routine_facts.h"

#include "hexlab/measure/texts.h"
#include "hexlab/output/report_format.h"
#include "hexlab/text/terminal_text.h"

std::string own_routine_text(const OwnRoutine &routine) {
    const std::string size_to = routine.size_to_label ? "its label .end" : "the end of its bytes";
    return routine.name + " from " + in_quotes(routine.path) + " (" + routine.hash + ", " + routine.family +
           ", " + std::to_string(routine.code_size) + " bytes of code to " + size_to + "): checked on " +
           std::to_string(routine.texts_checked) + (routine.texts_checked == 1 ? " text in " : " texts in ") +
           formatted("%.2f", routine.check_seconds) + " s, " +
           (routine.wrong() ? "WRONG: " + routine.failure : "ok");
}

std::string own_routines_text(const Measurement &measurement) {
    std::string text;
    // The separator goes in front of a line once text holds something, so one routine gives no ";
    // " and no routines give "".
    for (const OwnRoutine &routine : measurement.own_routines)
        text += (text.empty() ? "" : "; ") + own_routine_text(routine);
    return text;
}

nlohmann::json own_routines_fields(const Measurement &measurement) {
    using nlohmann::json;
    // Started as an array because a default json is null: without own routines the field is then
    // written as [] and not as null.
    json files = json::array();
    // A routine that passed still has its "failure" key, with null as its value, so each entry has
    // the same keys.
    for (const OwnRoutine &routine : measurement.own_routines)
        files.push_back({{"name", routine.name},
                         {"file", escaped(routine.path)},
                         {"hash", routine.hash},
                         {"family", routine.family},
                         {"code_size", routine.code_size},
                         {"code_size_to", routine.size_to_label ? "label .end" : "end of file"},
                         {"entry_offset", routine.entry_offset},
                         {"bytes_past_end", routine.bytes_past_end},
                         {"check", check_name(routine.wrong() ? Check::wrong : Check::ok)},
                         {"failure", routine.wrong() ? json(routine.failure) : json(nullptr)},
                         {"texts_checked", routine.texts_checked},
                         {"check_seconds", routine.check_seconds}});
    return {{"routine_files", files}};
}
