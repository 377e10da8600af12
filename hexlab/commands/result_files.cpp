/*
 * Finds out which files a run is to write, refuses paths that collide with each other or with an
 * input, and replaces the targets in two phases. The path checks all rest on same_file.
 * StagedResults goes through prepare, then commit, with staged_ carrying each target and its
 * temporary name between them; an empty new_path marks an entry with nothing left to rename or
 * remove, which is how discard knows what to clean up.
 */
#include "hexlab/commands/result_files.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/output/writers.h"
#include "hexlab/text/safe_text.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The file a path reaches, spelled one way: absolute, links followed, and in
// one case where the file system ignores case.
std::string file_key(const std::string &path) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist yet, as a result file's often
    // do not. If it fails, the key falls back to tidying the spelling alone, without following
    // links.
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) resolved = fs::absolute(path, error).lexically_normal();
    std::string key = resolved.string();
    // Folds ASCII letters only, so Out.CSV and out.csv get one key while other letters keep their
    // case.
    if (platform::file_names_ignore_case())
        for (char &c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Paths to write as they are: an existing file that is not a regular one (a
// device such as /dev/null, a pipe), and the names that mean a device in
// every folder.
bool is_device(const std::string &path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing path is no device and gets a new file like a regular one. Folders are left out
    // here so that prepare can refuse them with their own message.
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) return true;
    return platform::is_device_name(path);
}

bool write_whole(std::ofstream &stream, const std::string &text) {
    stream << text;
    // Closing flushes what is still buffered, so a full disk may show only now; the stream is
    // therefore tested after the close. A stream that never opened fails the test too.
    stream.close();
    return !stream.fail();
}

bool write_whole(const std::string &path, const std::string &text) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    return write_whole(stream, text);
}

} // namespace

bool same_file(const std::string &one, const std::string &other) {
    // Keys come first because they also compare files that do not exist yet, which equivalent
    // cannot do.
    if (file_key(one) == file_key(other)) return true;
    std::error_code error;
    return fs::equivalent(one, other, error); // hard links; false when either is missing
}

std::vector<ResultFile> result_files_asked(const Options &options) {
    std::vector<ResultFile> files;
    for (const FileFormat &format : file_formats()) {
        const auto path = options.output_files.find(format.name);
        if (path != options.output_files.end() && path->second != standard_output_path)
            files.push_back({format.name, path->second});
    }
    return files;
}

// Compares each pair once: for three files 0-1, 0-2 and 1-2. The message gives the path as the
// earlier option spelled it.
std::optional<std::string> same_file_twice(const std::vector<ResultFile> &files) {
    for (std::size_t one = 0; one < files.size(); ++one)
        for (std::size_t other = one + 1; other < files.size(); ++other)
            if (same_file(files[one].path, files[other].path))
                return "--" + files[one].name + " and --" + files[other].name + " both name " +
                       files[one].path;
    return std::nullopt;
}

bool names_standard_output(const std::string &path) { return same_file(path, "/dev/stdout"); }

std::optional<std::string> replaced_input(const std::vector<ResultFile> &files,
                                          const std::vector<std::string> &inputs) {
    for (const ResultFile &file : files)
        for (const std::string &input : inputs)
            if (same_file(file.path, input))
                return "--" + file.name + " " + without_controls(file.path) + " would replace the input " +
                       without_controls(input);
    return std::nullopt;
}

StagedResults::~StagedResults() { discard(); }

// Entries staged before a failure stay in staged_, and the destructor removes their new files.
bool StagedResults::prepare(const std::vector<ResultFile> &files, std::string &error) {
    for (const ResultFile &file : files) {
        std::error_code fault;
        if (is_device(file.path)) {
            auto device = std::make_unique<std::ofstream>(file.path, std::ios::binary | std::ios::out);
            if (!*device) {
                error = "cannot write " + file.path + ": " + std::strerror(errno);
                return false;
            }
            staged_.push_back({file, file.path, "", false, std::move(device)});
            continue;
        }
        // With links followed, the later rename replaces the file a link points to and leaves the
        // link itself in place.
        fs::path target = fs::weakly_canonical(fs::absolute(file.path, fault), fault);
        if (fault) target = fs::absolute(file.path);
        const fs::file_status status = fs::status(target, fault);
        const std::string cannot = "cannot write " + file.path + ": ";
        if (fs::is_directory(status)) {
            error = cannot + "a folder";
            return false;
        }
        // On POSIX systems a rename needs write permission on the folder, not on the file it
        // replaces, so a read-only file has to be refused here.
        if (fs::exists(status) && !platform::may_write(target.string())) {
            error = cannot + "not writable";
            return false;
        }
        std::string new_path;
        // For out.csv and process 4242 the first name tried is out.csv.new-4242-0, then -1 and so
        // on while the name is taken. Any other error, or a taken name at attempt 100, ends the
        // search. Staying in the target's folder keeps the rename within one file system.
        for (int attempt = 0; new_path.empty(); ++attempt) {
            const std::string name = target.string() + ".new-" + std::to_string(platform::process_id()) +
                                     "-" + std::to_string(attempt);
            if (platform::create_new_file(name))
                new_path = name;
            else if (errno != EEXIST || attempt == 100) {
                error = cannot + std::strerror(errno);
                return false;
            }
        }
        // The new file is not in staged_ yet, so discard would miss it and it is removed here.
        if (!remove_on_interrupt(new_path)) {
            std::remove(new_path.c_str());
            error = cannot + std::strerror(ENAMETOOLONG);
            return false;
        }
        staged_.push_back({file, target.string(), new_path, fs::exists(status), nullptr});
    }
    return true;
}

bool StagedResults::commit(const std::function<std::string(const ResultFile &)> &text_of,
                           std::string &error) {
    // Every text is written before the first rename, so a failed write leaves all the regular
    // targets as they were.
    for (Staged &staged : staged_) {
        const bool written = staged.device ? write_whole(*staged.device, text_of(staged.file))
                                           : write_whole(staged.new_path, text_of(staged.file));
        if (!written) {
            error = "writing a result file failed: " + staged.file.path;
            return false;
        }
        // Failing to copy the permissions does not fail the run; the result is still put in place.
        if (staged.keep_permissions) {
            std::error_code ignored;
            fs::permissions(staged.new_path, fs::status(staged.target, ignored).permissions(), ignored);
        }
    }
    // An interrupt between two renames would leave a mix of new and old results.
    hold_interrupts();
    for (Staged &staged : staged_) {
        if (staged.new_path.empty()) continue;
        if (!platform::replace_file(staged.new_path, staged.target)) {
            error = "writing a result file failed: " + staged.file.path;
            return false;
        }
        // The temporary name is gone after the rename, so discard must not try to remove it.
        staged.new_path.clear();
    }
    return true;
}

// After a full commit no temporary names are left and nothing is removed; after a failure those
// not yet renamed are. Clearing the list also closes any open device and makes a second call
// harmless.
void StagedResults::discard() {
    forget_removals();
    for (const Staged &staged : staged_)
        if (!staged.new_path.empty()) std::remove(staged.new_path.c_str());
    staged_.clear();
}
