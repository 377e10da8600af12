// The result files of a run, put in place only when the whole run succeeded.
#pragma once

#include "hexlab/commands/options.h"

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ResultFile {
    std::string name; // of the option that named it: "csv" for --csv
    std::string path; // as given
};

// The result files that the options ask for, in the order of file_formats(),
// but for one sent to standard output ("-").
std::vector<ResultFile> result_files_asked(const Options &options);

// Whether two paths reach the same file, however spelled: links followed,
// hard links too, in one case where the file system ignores case.
bool same_file(const std::string &one, const std::string &other);

// "--csv and --json both name s" when two of them reach the same file, by
// whatever spelling; none when every file is a file of its own.
std::optional<std::string> same_file_twice(const std::vector<ResultFile> &files);

// Whether a path reaches the file standard output writes to (on Linux, as
// /dev/stdout does); false where it cannot be told.
bool names_standard_output(const std::string &path);

// "--csv a.asm would replace the input a.asm" when a result file reaches
// one of the files the command reads, by whatever spelling; none otherwise.
std::optional<std::string> replaced_input(const std::vector<ResultFile> &files,
                                          const std::vector<std::string> &inputs);

// Each result is written to a new file in the folder of the file it
// replaces, and renamed over it only once every result is written in full.
// Until then an existing file stays exactly as it was, and the new files are
// removed on an interrupt or when the run ends without commit(). A path that
// is not a regular file (a device such as /dev/null, a pipe) is opened by
// prepare() and written directly, as renaming over it would replace the
// device; a pipe waits there for its reader, interrupts still heard.
class StagedResults {
  public:
    StagedResults() = default;
    StagedResults(const StagedResults &) = delete;
    StagedResults &operator=(const StagedResults &) = delete;
    ~StagedResults();

    // Checks every path and makes its new file; false, with a line naming
    // the path in `error`, when one cannot be written. Nothing is truncated.
    bool prepare(const std::vector<ResultFile> &files, std::string &error);

    // Writes every result, text_of(file) to each file prepared, one at a
    // time so that only one is held in memory, then holds interrupts and
    // puts them in place; false, with a line naming the file, when one of
    // them failed.
    bool commit(const std::function<std::string(const ResultFile &)> &text_of, std::string &error);

  private:
    struct Staged {
        ResultFile file;
        std::string target;                    // the file replaced: the given path with links followed
        std::string new_path;                  // beside it; empty when written directly
        bool keep_permissions;                 // copy the replaced file's permissions
        std::unique_ptr<std::ofstream> device; // open from prepare(), when written directly
    };
    void discard();
    std::vector<Staged> staged_;
};
