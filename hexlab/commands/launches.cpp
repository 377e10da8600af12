#include "hexlab/commands/launches.h"
#include "hexlab/analysis/launch_reruns.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/measure/launch_hand_back.h"
#include "hexlab/text/terminal_text.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/interrupts.h"

#include "hexlab/text/number_text.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Where a run puts its token for its launches.
constexpr const char *launch_token_variable = "HEXLAB_LAUNCH";

bool read_whole(const std::string &path, std::string &text) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return !file.bad();
}

// The child's error line without its "hexlab: ", or what else it wrote.
std::string child_message(const std::string &path) {
    std::string text;
    if (!read_whole(path, text)) return "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto last_line = text.rfind('\n');
    if (last_line != std::string::npos) text.erase(0, last_line + 1);
    if (text.rfind("hexlab: ", 0) == 0) text.erase(0, 8);
    return text;
}

constexpr const char *launch_folder_prefix = "hexlab-launches-";
constexpr const char *lock_name = "lock";
// Less free space than this in the launches' folder: it is full, for a
// hand-back of a long run takes about a megabyte.
constexpr std::uintmax_t full_folder_bytes = 1u << 20;

// Folders of runs that were killed: their lock is free, as only a running
// run holds its own. (A folder without its lock is of a run making it now,
// or of one killed in the moment between; it is left alone.)
void remove_abandoned_launch_folders(const fs::path &temporary) {
    std::vector<fs::path> abandoned;
    std::error_code error;
    for (fs::directory_iterator entry(temporary, error), end; !error && entry != end;
         entry.increment(error)) {
        const fs::path folder = entry->path();
        if (!folder.filename().string().starts_with(launch_folder_prefix) ||
            !platform::own_folder(folder.string()))
            continue;
        std::error_code fault;
        const fs::path lock = folder / lock_name;
        if (fs::exists(lock, fault) && !platform::lock_file_held(lock.string())) abandoned.push_back(folder);
    }
    for (const fs::path &folder : abandoned) {
        std::error_code fault;
        fs::remove_all(folder, fault);
    }
}

bool folder_full(const fs::path &folder) {
    std::error_code error;
    const fs::space_info space = fs::space(folder, error);
    return !error && space.available < full_folder_bytes;
}

// This run's files in a folder of its own, made fresh in the system's
// folder for them: a lock held while the run lives, and each launch's
// hand-back and standard error, each made new (never a file that was there,
// nor one a link points to), removed once read (the first launch's hand-back
// at the end, as the later launches read their calls from it), on an
// interrupt, and when the run goes. A run that was killed leaves its folder
// with its lock free, which the next run removes.
class LaunchFiles {
  public:
    explicit LaunchFiles(std::uint32_t launches) {
        std::error_code error;
        const fs::path temporary = fs::temp_directory_path(error);
        if (error) {
            problem_ = "no temporary folder for the launches: " + error.message();
            return;
        }
        remove_abandoned_launch_folders(temporary);
        folder_ = platform::make_private_folder(temporary.string(), launch_folder_prefix);
        if (folder_.empty()) {
            problem_ =
                "cannot make a folder for the launches in " + temporary.string() + ": " + reason(errno);
            return;
        }
        lock_path_ = (fs::path(folder_) / lock_name).string();
        lock_ = platform::hold_lock_file(lock_path_);
        if (!lock_ || !remove_on_interrupt(lock_path_) || !remove_on_interrupt(folder_)) {
            problem_ = "cannot lock the launches' folder " + folder_ + ": " + reason(errno);
            return;
        }
        for (std::uint32_t launch = 0; launch < launches; ++launch) {
            const std::string stem = (fs::path(folder_) / std::to_string(launch + 1)).string();
            hand_backs_.push_back(stem + ".json");
            errors_.push_back(stem + ".err");
        }
    }
    // Empty when the folder is made; else the line that says why not.
    const std::string &problem() const { return problem_; }
    ~LaunchFiles() {
        for (std::uint32_t launch = 0; launch < hand_backs_.size(); ++launch)
            done_with(launch, true);
        platform::release_lock_file(lock_);
        if (!lock_path_.empty()) remove(lock_path_);
        if (!folder_.empty()) {
            forget_removal(folder_);
            std::error_code error;
            fs::remove_all(folder_, error);
        }
    }
    LaunchFiles(const LaunchFiles &) = delete;
    LaunchFiles &operator=(const LaunchFiles &) = delete;
    // A launch's standard error, made new and empty, and its hand-back,
    // made new with the token its launch must find in it. Empty when they
    // are made, else the line.
    std::string make(std::uint32_t launch, const std::string &token) {
        if (!remove_on_interrupt(hand_backs_[launch]) || !remove_on_interrupt(errors_[launch]))
            return "too many files to remove on an interrupt";
        if (!platform::create_new_file(errors_[launch]) || !platform::create_new_file(hand_backs_[launch]))
            return "cannot make its files in " + folder_ + ": " + reason(errno);
        std::ofstream file(hand_backs_[launch], std::ios::binary);
        file << token;
        file.close();
        if (!file) return "cannot make its files in " + folder_ + ": " + reason(ENOSPC);
        return "";
    }
    void done_with(std::uint32_t launch, bool first_too = false) {
        remove(errors_[launch]);
        if (launch > 0 || first_too) remove(hand_backs_[launch]);
    }
    const std::string &folder() const { return folder_; }
    const std::string &hand_back(std::uint32_t launch) const { return hand_backs_[launch]; }
    const std::string &errors(std::uint32_t launch) const { return errors_[launch]; }

  private:
    static void remove(const std::string &path) {
        forget_removal(path);
        std::error_code error;
        fs::remove(path, error);
    }
    static std::string reason(int error) {
        return error == ENOSPC ? "the folder is full" : std::strerror(error);
    }
    std::string problem_, folder_, lock_path_;
    std::intptr_t lock_ = 0;
    std::vector<std::string> hand_backs_, errors_;
};

// What only this run and its launches know: the run's process id and 128
// random bits.
std::string new_launch_token() {
    std::random_device source;
    char bits[33];
    std::snprintf(bits, sizeof bits, "%08x%08x%08x%08x", source(), source(), source(), source());
    return std::to_string(platform::process_id()) + " " + bits;
}

// The token of this run in the environment of its launches, for as long as
// it lives.
class LaunchToken {
  public:
    LaunchToken() : token_(new_launch_token()) { platform::set_environment(launch_token_variable, token_); }
    ~LaunchToken() { platform::set_environment(launch_token_variable, ""); }
    LaunchToken(const LaunchToken &) = delete;
    LaunchToken &operator=(const LaunchToken &) = delete;
    const std::string &text() const { return token_; }

  private:
    std::string token_;
};

// A cell that one launch found right and another wrong, named; empty when
// they agree on every cell.
std::string disagreeing_cell(const Measurement &first, const Measurement &later,
                             const std::vector<LabText> &texts) {
    for (std::size_t routine = 0; routine < first.cells.size(); ++routine)
        for (std::size_t text = 0; text < first.cells[routine].size(); ++text) {
            const bool first_wrong = first.cells[routine][text].wrong();
            if (first_wrong == later.cells[routine][text].wrong()) continue;
            return std::string(first.routines[routine]->name) + " on " +
                   in_quotes_shortened(text < texts.size() ? texts[text].bytes : "?", 40) + " is " +
                   (first_wrong ? "WRONG" : "right") + " in the first launch, " +
                   (first_wrong ? "right" : "WRONG") + " in this one";
        }
    return "";
}

} // namespace

bool same_plan(const Measurement &first, const Measurement &later) {
    if (first.routines != later.routines || first.null_calls != later.null_calls ||
        first.null_short_calls != later.null_short_calls || first.copies.size() != later.copies.size() ||
        first.cells.size() != later.cells.size() || first.drawn != later.drawn)
        return false;
    for (std::size_t routine = 0; routine < first.cells.size(); ++routine) {
        if (first.cells[routine].size() != later.cells[routine].size()) return false;
        for (std::size_t text = 0; text < first.cells[routine].size(); ++text)
            if (first.cells[routine][text].calls != later.cells[routine][text].calls) return false;
    }
    return true;
}

void share_of_run(const Options &options, std::uint32_t launch, std::uint32_t launches, double &seconds,
                  std::uint32_t &samples) {
    seconds = options.seconds / launches;
    samples = options.samples / launches + (launch < options.samples % launches ? 1 : 0);
}

LaunchFailure launch_failure(int code, const std::string &said, const std::string &exception,
                             bool folder_is_full) {
    if (code == 130 || code == 143) return {code, " was interrupted; no result file was written"};
    if (!exception.empty()) return {1, " ended with " + exception + "; no result file was written"};
    if (code > 128 && code < 256)
        return {1, " was ended by signal " + std::to_string(code - 128) + "; no result file was written"};
    if (!said.empty()) return {code, " failed: " + said};
    if (folder_is_full) return {code, " failed: the folder of the launches' files is full"};
    return {code, " failed with exit code " + std::to_string(code)};
}

LaunchesRun run_launches(const std::vector<std::string> &arguments, std::uint32_t most_launches,
                         const NextLaunch &next, std::span<const PlacedCopy> copies,
                         std::span<const OwnRoutine> own_routines, const std::vector<LabText> &texts,
                         const std::function<void(std::uint32_t)> &starting) {
    LaunchesRun run;
    const auto failed = [&run](int code, const std::string &line) {
        run.exit_code = code;
        run.error = line;
        run.records.clear();
        return run;
    };
    // Each start has files of its own: a launch run again is a start more.
    const std::uint32_t most_starts = most_launches + most_reruns;
    LaunchFiles files(most_starts);
    if (!files.problem().empty()) return failed(1, files.problem());
    const LaunchToken token;
    for (std::uint32_t start = 0; start < most_starts; ++start) {
        const std::optional<LaunchTurn> turn = next(run);
        if (!turn) break;
        const auto launch = turn->rerun_of ? *turn->rerun_of : static_cast<std::uint32_t>(run.records.size());
        if (launch >= most_launches) break;
        if (starting) starting(launch);
        const auto started_at = std::chrono::steady_clock::now();
        const std::string which = "launch " + std::to_string(launch + 1) + " of " +
                                  std::to_string(std::max(turn->of, launch + 1)) +
                                  (turn->rerun_of ? " (run again)" : "");
        std::vector<std::string> child_arguments = arguments;
        child_arguments.insert(child_arguments.end(),
                               {"--launch-hand-back", files.hand_back(start), "--launch-of",
                                std::to_string(most_launches), "--launch-number", std::to_string(launch)});
        if (turn->seconds > 0)
            child_arguments.insert(child_arguments.end(),
                                   {"--launch-time", formatted("%.6f", turn->seconds)});
        // Every start after the first takes the first's calls, a launch run
        // again in the first one's place too.
        if (start > 0)
            child_arguments.insert(child_arguments.end(), {"--launch-calls-from", files.hand_back(0)});
        if (const std::string problem = files.make(start, token.text()); !problem.empty())
            return failed(1, which + ": " + problem);
        // An interrupt ends a launch it knows of; it knows of every launch
        // from its start to its end.
        platform::Child child;
        std::string error;
        platform::pause_interrupts();
        const bool started =
            platform::start_own_executable(child_arguments, files.errors(start), child, error);
        end_on_interrupt(child.handle);
        platform::resume_interrupts();
        if (!started) return failed(1, which + ": " + error);
        platform::wait_for_end(child);
        platform::pause_interrupts();
        end_on_interrupt(0);
        const int code = platform::collect_child(child);
        platform::resume_interrupts();
        if (code != 0) {
            const LaunchFailure failure =
                launch_failure(code, child_message(files.errors(start)), platform::exception_name(code),
                               folder_full(files.folder()));
            return failed(failure.exit_code, which + failure.line);
        }
        std::string text, problem;
        if (!read_whole(files.hand_back(start), text)) return failed(1, which + " handed nothing back");
        // A launch ended from outside, which Wine reports as a clean exit.
        if (text == token.text())
            return failed(1,
                          which + " ended before it handed its measurement back; no result file was written");
        auto record = read_hand_back(text, copies, own_routines, problem);
        if (!record) return failed(1, which + " handed back something unreadable: " + problem);
        if (!run.records.empty()) {
            if (!same_plan(run.records.front().measurement, record->measurement))
                return failed(1,
                              which + " handed back a measurement of another plan than the first launch's");
            const std::string disagreement =
                disagreeing_cell(run.records.front().measurement, record->measurement, texts);
            if (!disagreement.empty()) return failed(1, which + ": " + disagreement);
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count();
        if (turn->rerun_of) {
            run.rerun_wall_seconds += run.wall_seconds[launch];
            run.records[launch] = std::move(*record);
            run.wall_seconds[launch] = wall;
            run.seconds[launch] = turn->seconds;
        } else {
            run.records.push_back(std::move(*record));
            run.wall_seconds.push_back(wall);
            run.seconds.push_back(turn->seconds);
        }
        files.done_with(start);
    }
    return run;
}

std::string launch_token_refusal(const std::string &hand_back_path, long &parent_id) {
    const std::string refusal = "the options --launch-* are hexlab's own, for the launches of a run";
    const char *token = std::getenv(launch_token_variable);
    std::string text;
    if (!token || !*token || hand_back_path.empty() || !read_whole(hand_back_path, text) || text != token)
        return refusal;
    parent_id = std::strtol(token, nullptr, 10);
    return "";
}

bool hand_back(const LaunchRecord &record, const std::string &path, std::string &error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << hand_back_text(record);
    file.close();
    if (file) return true;
    error = "cannot hand the measurement back in " + path + ": " + std::strerror(errno);
    return false;
}

bool read_first_launch(const std::string &path, std::span<const PlacedCopy> copies,
                       std::span<const OwnRoutine> own_routines, Measurement &first, std::string &error) {
    std::string text, problem;
    if (read_whole(path, text))
        if (auto record = read_hand_back(text, copies, own_routines, problem)) {
            first = std::move(record->measurement);
            return true;
        }
    error = "cannot read the first launch's calls from " + path + (problem.empty() ? "" : ": " + problem);
    return false;
}
