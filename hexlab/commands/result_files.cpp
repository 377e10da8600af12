#include "hexlab/commands/result_files.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/output/writers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The file a path reaches, spelled one way: absolute, links followed, and on
// Windows in one case, as its file system ignores case.
std::string file_key(const std::string &path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    if (error) resolved = fs::absolute(path, error).lexically_normal();
    std::string key = resolved.string();
#ifdef _WIN32
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
#endif
    return key;
}

bool same_file(const std::string &one, const std::string &other) {
    if (file_key(one) == file_key(other)) return true;
    std::error_code error;
    return fs::equivalent(one, other, error); // hard links; false when either is missing
}

bool writable(const fs::path &path) {
#ifdef _WIN32
    std::error_code error;
    return (fs::status(path, error).permissions() & fs::perms::owner_write) != fs::perms::none;
#else
    return access(path.c_str(), W_OK) == 0;
#endif
}

// Paths to write as they are: an existing file that is not a regular one (a
// device such as /dev/null, a pipe), and on Windows the names that mean a
// device in every folder (NUL, CON, COM1, ...), which it does not list.
bool is_device(const std::string &path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) return true;
#ifdef _WIN32
    std::string stem = fs::path(path).stem().string();
    for (char &c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (stem == "NUL" || stem == "CON" || stem == "PRN" || stem == "AUX") return true;
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
        stem[3] <= '9')
        return true;
#endif
    return false;
}

int pid() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
}

// A file of that name that did not exist before, made empty; false with
// errno set when none can be made.
bool create_new(const std::string &path) {
#ifdef _WIN32
    const int descriptor =
        _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0) return false;
    _close(descriptor);
#else
    const int descriptor = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
    if (descriptor < 0) return false;
    close(descriptor);
#endif
    return true;
}

// Over an existing file too, in one step.
bool rename_over(const std::string &from, const std::string &to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool write_whole(const std::string &path, const std::string &text, std::ios::openmode mode) {
    std::ofstream stream(path, mode);
    stream << text;
    stream.close();
    return !stream.fail();
}

} // namespace

std::vector<ResultFile> result_files_asked(const Options &options) {
    std::vector<ResultFile> files;
    for (const FileFormat &format : file_formats()) {
        const auto path = options.output_files.find(format.name);
        if (path != options.output_files.end() && path->second != standard_output_path)
            files.push_back({format.name, path->second});
    }
    return files;
}

std::optional<std::string> same_file_twice(const std::vector<ResultFile> &files) {
    for (std::size_t one = 0; one < files.size(); ++one)
        for (std::size_t other = one + 1; other < files.size(); ++other)
            if (same_file(files[one].path, files[other].path))
                return "--" + files[one].name + " and --" + files[other].name + " both name " +
                       files[one].path;
    return std::nullopt;
}

StagedResults::~StagedResults() { discard(); }

bool StagedResults::prepare(const std::vector<ResultFile> &files, std::string &error) {
    staged_.reserve(files.size()); // the interrupt handler keeps pointers to the names
    for (const ResultFile &file : files) {
        std::error_code fault;
        if (is_device(file.path)) {
            staged_.push_back({file, file.path, "", false});
            continue;
        }
        fs::path target = fs::weakly_canonical(fs::absolute(file.path, fault), fault);
        if (fault) target = fs::absolute(file.path);
        const fs::file_status status = fs::status(target, fault);
        const std::string cannot = "cannot write " + file.path + ": ";
        if (fs::is_directory(status)) {
            error = cannot + "a folder";
            return false;
        }
        if (fs::exists(status) && !writable(target)) {
            error = cannot + "not writable";
            return false;
        }
        std::string new_path;
        for (int attempt = 0; new_path.empty(); ++attempt) {
            const std::string name =
                target.string() + ".new-" + std::to_string(pid()) + "-" + std::to_string(attempt);
            if (create_new(name))
                new_path = name;
            else if (errno != EEXIST || attempt == 100) {
                error = cannot + std::strerror(errno);
                return false;
            }
        }
        staged_.push_back({file, target.string(), new_path, fs::exists(status)});
        remove_on_interrupt(staged_.back().new_path.c_str());
    }
    return true;
}

bool StagedResults::commit(const std::vector<std::string> &texts, std::string &error) {
    for (std::size_t index = 0; index < staged_.size(); ++index) {
        const Staged &staged = staged_[index];
        const std::string &text = texts.at(index);
        const bool written = staged.new_path.empty()
                                 ? write_whole(staged.target, text, std::ios::binary | std::ios::out)
                                 : write_whole(staged.new_path, text, std::ios::binary | std::ios::trunc);
        if (!written) {
            error = "writing a result file failed: " + staged.file.path;
            return false;
        }
        if (staged.keep_permissions) {
            std::error_code ignored;
            fs::permissions(staged.new_path, fs::status(staged.target, ignored).permissions(), ignored);
        }
    }
    for (Staged &staged : staged_) {
        if (staged.new_path.empty()) continue;
        if (!rename_over(staged.new_path, staged.target)) {
            error = "writing a result file failed: " + staged.file.path;
            return false;
        }
        staged.new_path.clear();
    }
    return true;
}

void StagedResults::discard() {
    forget_removals();
    for (const Staged &staged : staged_)
        if (!staged.new_path.empty()) std::remove(staged.new_path.c_str());
    staged_.clear();
}
