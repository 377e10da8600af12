// One writer per output format: the report in, the whole text out.
#pragma once

#include "hexlab/analysis/report.h"
#include "hexlab/results/result_keys.h"

#include <span>
#include <string>
#include <string_view>

using Writer = std::string (*)(const Report &report);

// The header and the aligned table, lines ending in CR LF.
std::string table_text(const Report &report);

// Comment lines (#) with the header's facts, then one row per raw sample.
std::string csv_text(const Report &report);

// The header's facts, the texts and every raw sample, of version
// json_schema_version.
std::string json_text(const Report &report);

// Median cost per call against text length, with min-max whiskers.
std::string svg_text(const Report &report);

// One HTML page to open in a browser, fetching nothing: the header's
// facts, the ranked table, the chart of cost against length and each
// routine's rounds on each text, with sortable columns and a filter.
std::string html_text(const Report &report);

// A GitHub-flavoured Markdown table: a line with the processor and the
// calibration, then a row per contestant and a column per text.
std::string markdown_text(const Report &report);

// Google Benchmark's JSON: one iteration entry per kept sample, times in
// nanoseconds, then the aggregates per routine and text.
std::string gbench_json_text(const Report &report);

// A result file hexlab can write: its option's name (without "--"), what
// the option's help says, and its writer.
struct FileFormat {
    const char *name;
    const char *help;
    Writer write;
};

// Every result file format, in the order their options are listed.
std::span<const FileFormat> file_formats();

// The format of that name; none for a name not in file_formats().
const FileFormat *file_format_named(std::string_view name);
