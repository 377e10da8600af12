// Writing a finished result where the user asked for it.
#pragma once

#include <string>

// All of text to standard output, over as many writes as the system needs;
// false when a write takes nothing.
bool write_to_standard_output(const std::string &text);

// The text as the file at path, put in place whole: written beside it under
// a temporary name, then renamed over it, so that a failed write leaves the
// file as it was. False on any failure.
bool write_result_file(const std::string &path, const std::string &text);
