// hexlab's result file (--json): its schema version, and the keys that the
// JSON writer (output/json_writer.cpp) writes and the reader
// (result_schema.cpp) reads back, named once for both, the header facts'
// (output/header_facts.cpp) among them. Keys that only the writers know are
// written where they are made.
//
// Versions of the file, each read by every later hexlab:
//   1  no schema_version key; samples, medians and ranks, no intervals.
//   2  schema_version; each figure with its interval (estimate, ci_low,
//      ci_high, ci_exact). Keys a reader does not need are ignored, so that
//      keys added since leave the version as it is.
#pragma once

inline constexpr int json_schema_version = 2;

namespace result_key {
inline constexpr const char *program = "program";
inline constexpr const char *schema_version = "schema_version";
inline constexpr const char *header = "header";
inline constexpr const char *results = "results";
inline constexpr const char *routine = "routine";
inline constexpr const char *text = "text";
inline constexpr const char *check = "check";
inline constexpr const char *net_ticks_per_call = "net_ticks_per_call";
inline constexpr const char *kept = "kept";
inline constexpr const char *cycles_per_call = "cycles_per_call";
inline constexpr const char *ticks_per_call = "ticks_per_call";
inline constexpr const char *median = "median";
inline constexpr const char *unstable = "unstable";
inline constexpr const char *launch = "launch";
inline constexpr const char *few_quiet_rounds = "few_quiet_rounds";
inline constexpr const char *modes = "modes";
inline constexpr const char *bimodal = "bimodal";
inline constexpr const char *quiet_mode_found = "quiet_mode_found";
inline constexpr const char *launches_without_quiet_mode = "launches_without_quiet_mode";

// A figure with its interval, in cycles_per_call or ticks_per_call.
inline constexpr const char *estimate = "estimate";
inline constexpr const char *ci_low = "ci_low";
inline constexpr const char *ci_high = "ci_high";
inline constexpr const char *standard_error = "standard_error";
inline constexpr const char *degrees_of_freedom = "degrees_of_freedom";

// A result's launches, code and placements.
inline constexpr const char *launches = "launches";
inline constexpr const char *code = "code";
inline constexpr const char *hash = "hash";
inline constexpr const char *page_offset = "page_offset";
inline constexpr const char *over_placements = "over_placements";
// Where a result's code was timed from: "built", or "drawn" per round
// (and the same in the header, for the run).
inline constexpr const char *code_at = "code_at";
inline constexpr const char *spread_percent = "spread_percent";

// The header's facts that compare and merge read.
inline constexpr const char *processor = "processor";
inline constexpr const char *host = "host";
inline constexpr const char *calibration = "calibration";
inline constexpr const char *usable = "usable";
inline constexpr const char *ticks_per_cycle = "ticks_per_cycle";
inline constexpr const char *busy = "busy";
inline constexpr const char *machine_busy = "machine_busy";
inline constexpr const char *estimator = "estimator";
inline constexpr const char *calls_per_sample = "calls_per_sample";
inline constexpr const char *launch_count = "count";
inline constexpr const char *per_launch = "per_launch";
inline constexpr const char *left_out = "left_out";
inline constexpr const char *slowed_by_host = "slowed_by_host";
inline constexpr const char *level = "level";
} // namespace result_key
