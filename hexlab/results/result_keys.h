// hexlab's result file (--json): its schema version, and the keys that the
// JSON writer (output/json_writer.cpp) writes and the reader
// (result_schema.cpp) reads back, named once for both. The header's keys
// are the header facts' (output/header_facts.cpp).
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
} // namespace result_key
