// The command line of hexlab.
#pragma once

#include "lab/texts.h"

#include <cstdint>
#include <string>
#include <vector>

struct Options {
    std::uint32_t samples = 31;
    std::uint32_t warmup_rounds = 3;
    std::uint32_t calls = 10000; // per sample
    std::vector<LabText> texts;
    std::string csv_file;
    std::string json_file;
    std::string svg_file;
    std::uint32_t seed = 1;
    std::uint32_t processor = 0;
    bool use_rdtscp = true; // where the processor has it
};

struct ParsedCommandLine {
    Options options;
    // -1: go on and measure; 0: help was asked for and is in `message`;
    // 2: a bad option or value, described on one line in `message`.
    int exit_code = -1;
    std::string message;
};

ParsedCommandLine parse_command_line(int argc, const char *const *argv);
