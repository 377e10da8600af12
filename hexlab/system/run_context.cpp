/*
 * Stamps a run's facts with its surroundings; measuring the counter's rate busy-waits for about 50
 * ms, so the call is not instant.
 */
#include "hexlab/system/run_context.h"
#include "hexlab/system/tsc_rate.h"
#include "platform/platform.h"

#include <ctime>

std::string iso8601_utc(std::time_t moment) {
    const std::tm *utc = std::gmtime(&moment);
    char text[32] = "";
    // gmtime gives null for a moment it cannot represent; the text then stays empty.
    if (utc) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", utc);
    return text;
}

void add_run_context(RunFacts &facts, const char *executable) {
    char host[256] = "";
    platform::host_name(host, sizeof host);
    facts.host = host;
    facts.date = iso8601_utc(std::time(nullptr));
    facts.executable = executable ? executable : "";
    facts.tsc_ticks_per_second = tsc_ticks_per_second();
}
