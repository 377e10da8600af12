/*
 * Works out from sysfs text whether the core clock may change, and words the answer for display.
 * The overload with a FileReader does all the deciding, so it can run on any source of text; the
 * other first asks the platform whether the settings can be known at all, then passes a reader of
 * real files.
 */
#include "hexlab/system/frequency_facts.h"
#include "platform/machine.h"

#include <fstream>
#include <sstream>

namespace {

std::optional<std::string> first_word(const FileReader &read_file, const std::string &path) {
    const auto contents = read_file(path);
    if (!contents) return std::nullopt;
    std::istringstream in(*contents);
    std::string word;
    // Extraction skips white space, which drops the newline that ends a sysfs value; a blank file
    // gives none.
    if (!(in >> word)) return std::nullopt;
    return word;
}

} // namespace

FrequencyScaling read_frequency_scaling(const FileReader &read_file, std::uint32_t processor) {
    FrequencyScaling scaling;
    const std::string cpu = "/sys/devices/system/cpu/";
    if (const auto governor =
            first_word(read_file, cpu + "cpu" + std::to_string(processor) + "/cpufreq/scaling_governor"))
        scaling.governor = *governor;
    // The general switch wins where both exist. no_turbo has the opposite sense: 0 there means
    // boost is on.
    if (const auto boost = first_word(read_file, cpu + "cpufreq/boost"))
        scaling.boost = *boost == "1" ? "on" : "off";
    else if (const auto no_turbo = first_word(read_file, cpu + "intel_pstate/no_turbo"))
        scaling.boost = *no_turbo == "0" ? "on" : "off";
    scaling.known = !scaling.governor.empty() || !scaling.boost.empty();
    // A setting that is not shown does not count as able to move the clock.
    scaling.can_move =
        (!scaling.governor.empty() && scaling.governor != "performance") || scaling.boost == "on";
    if (!scaling.known) {
        scaling.text = "unknown (the system shows no cpufreq settings)";
        return scaling;
    }
    scaling.text = "governor " + (scaling.governor.empty() ? std::string("unknown") : scaling.governor) +
                   ", boost " + (scaling.boost.empty() ? std::string("unknown") : scaling.boost);
    if (scaling.can_move) scaling.text += "; the core clock can change during the run and move the figures";
    return scaling;
}

FrequencyScaling read_frequency_scaling(std::uint32_t processor) {
    // A reason means nothing can be read, so known and can_move stay false.
    if (const char *reason = platform::clock_scaling_unknown_reason()) {
        FrequencyScaling scaling;
        scaling.text = std::string("unknown (") + reason + ")";
        return scaling;
    }
    return read_frequency_scaling(
        [](const std::string &path) -> std::optional<std::string> {
            std::ifstream file(path);
            if (!file) return std::nullopt;
            std::ostringstream contents;
            contents << file.rdbuf();
            return contents.str();
        },
        processor);
}
