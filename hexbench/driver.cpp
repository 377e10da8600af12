/*
 * Runs the whole benchmark and prints its report as it goes. After the processor line and the
 * titles, each measurement runs one timed stretch, whose result passes through the shared
 * cycle_total, is divided in place by loop_count and printed. The code sizes follow, then a key
 * press ends the process.
 */
#include "hexbench/driver.h"

#include "console/console.h"
#include "hexbench/measurement.h"
#include "hexbench/processor_line.h"
#include "hexbench/report_texts.h"
#include "hexbench/rounding_division.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t settle_time_ms = 200;

void write_code_sizes() {
    write_text(single_space);
    write_text(line_end);
    write_text(codesizes_heading);
    write_text(line_end);
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        write_text(roster[row].size_label);
        write_text(size_separator);
        format_decimal(static_cast<std::int32_t>(roster[row].code_size), code_size_buffers[row]);
        write_text(code_size_buffers[row]);
        write_text(line_end);
    }
}

} // namespace

void run_cycle_test(const RosterEntry &entry, std::uint32_t measurement) {
    platform::sleep_milliseconds(settle_time_ms);
    // The divisor further down, so it has to be set before each division.
    loop_count = static_cast<std::int32_t>(calls_per_measurement);
    // High priority covers the timed stretch alone; the division and the output run at normal
    // priority.
    platform::set_high_priority();
    timed_stretches[measurement]();
    platform::set_normal_priority();
    divide_rounded(&cycle_total, &loop_count);
    char *const buffer = measurement_buffers[measurement];
    format_decimal(static_cast<std::int32_t>(cycle_total), buffer); // the low 32 bits
    write_text(buffer);
    write_text(entry.cycle_label);
    write_text(line_end);
}

void run_benchmark() {
    platform::confine_to_first_processor();
    platform::sleep_milliseconds(0);
    identify_processor(processor_line_written);
    write_text(title_line_1);
    write_text(line_end);
    write_text(title_line_2);
    write_text(blank_line_end);
    for (std::uint32_t measurement = 0; measurement < measurement_count; ++measurement) {
        // Every series goes through the roster once: with 10 rows, measurement 23 is row 3 of the
        // third series.
        const std::uint32_t row = measurement % roster_size;
        run_cycle_test(roster[row], measurement);
        if (row == roster_size - 1) write_text(line_end); // a blank line after each series
    }
    write_code_sizes();
    write_text(closing_text);
    wait_key();
    write_text(line_end);
    platform::exit_process();
}
