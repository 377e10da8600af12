/*
 * Checks the verdict and wording on whether the core clock can move, with a map of paths to
 * contents standing in for sysfs, so the machine's own settings play no part.
 */
#include "hexlab/system/frequency_facts.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

TEST(FrequencyFacts, FromSysfsFiles) {
    const std::string cpu = "/sys/devices/system/cpu/";
    // The two boost files run opposite ways: 0 in cpufreq/boost and 1 in no_turbo both read as
    // boost off. Boost off alone does not settle can_move, since powersave still leaves it true.
    const struct {
        std::map<std::string, std::string> files;
        bool known, can_move;
        std::string text;
    } cases[] = {
        {{}, false, false, "unknown (the system shows no cpufreq settings)"},
        {{{cpu + "cpu2/cpufreq/scaling_governor", "performance\n"}, {cpu + "cpufreq/boost", "0\n"}},
         true,
         false,
         "governor performance, boost off"},
        {{{cpu + "cpu2/cpufreq/scaling_governor", "powersave\n"}, {cpu + "intel_pstate/no_turbo", "1\n"}},
         true,
         true,
         "governor powersave, boost off; the core clock can change during the run and move the figures"},
        {{{cpu + "intel_pstate/no_turbo", "0\n"}},
         true,
         true,
         "governor unknown, boost on; the core clock can change during the run and move the figures"},
    };
    for (const auto &c : cases) {
        // The 2 passed last must match cpu2 in the paths above.
        const FrequencyScaling scaling = read_frequency_scaling(
            [&](const std::string &path) -> std::optional<std::string> {
                const auto found = c.files.find(path);
                // A path not in the map reads as a missing file.
                if (found == c.files.end()) return std::nullopt;
                return found->second;
            },
            2);
        EXPECT_EQ(scaling.known, c.known) << c.text;
        EXPECT_EQ(scaling.can_move, c.can_move) << c.text;
        EXPECT_EQ(scaling.text, c.text);
    }
}

} // namespace
