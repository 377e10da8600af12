// Standard input, output and error as the process found them at start.
#pragma once

#include <string>

struct ClosedStreams {
    bool output = false; // the only one whose loss a command reports
};

// Opens each of them that was closed on the null device, so that no result
// file opened later can take its number and receive the table or an error
// line. Says which were closed. Call before opening any file.
ClosedStreams open_closed_standard_streams();

// All of text to standard output, over as many writes as the system takes;
// false when one fails.
bool write_all_to_standard_output(const std::string &text);

// One line on standard error: the message with any line breaks in it made
// spaces, so that an error is always one line.
void write_error_line(const std::string &message);
