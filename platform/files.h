// The file system as hexlab's result files meet it, and the standard
// streams as the process found them.
#pragma once

#include <string>

namespace platform {

// Whether two spellings that differ in case name the same file.
bool file_names_ignore_case();

// Whether this process may write to the existing file at path.
bool may_write(const std::string &path);

// A name that means a device in every folder, whatever the folder lists:
// NUL, CON, COM1, ... on Windows; none on POSIX.
bool is_device_name(const std::string &path);

int process_id();

// A file of that name that did not exist before, made empty; false with
// errno set when none can be made.
bool create_new_file(const std::string &path);

// Renames from over to, an existing file too, in one step.
bool replace_file(const std::string &from, const std::string &to);

enum class StandardStream { input, output, error };

// Opens the stream on the null device when the process was started with it
// closed, so that no file opened later takes its place; says whether it was
// closed. For input, output and error in that order, before any file is
// opened.
bool open_if_closed(StandardStream stream);

} // namespace platform
