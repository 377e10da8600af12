/*
 * Keeps one constant table tying each output format's name and help text to its writer function,
 * and hands it out whole or row by row.
 */
#include "hexlab/output/writers.h"

namespace {

// A new format is a writer and one row here.
constexpr FileFormat formats[] = {
    {"csv", "write every sample and the header's facts as CSV", csv_text},
    {"json", "write every sample and the header's facts as JSON", json_text},
    {"svg", "draw median cost against text length as SVG", svg_text},
    {"markdown", "write the medians as a Markdown table (- for standard output)", markdown_text},
    {"html", "write a report to open in a browser: tables and charts in one file", html_text},
    {"gbench-json", "write every sample as Google Benchmark's JSON", gbench_json_text},
};

} // namespace

std::span<const FileFormat> file_formats() { return formats; }

// The name must match exactly, case included. The pointer returned leads into the static table, so
// it stays valid and is not the caller's to free.
const FileFormat *file_format_named(std::string_view name) {
    for (const FileFormat &format : formats)
        if (name == format.name) return &format;
    return nullptr;
}
