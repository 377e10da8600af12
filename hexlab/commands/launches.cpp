#include "hexlab/commands/launches.h"
#include "hexlab/commands/interrupt.h"
#include "hexlab/measure/launch_hand_back.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/interrupts.h"

#include "hexlab/text/number_text.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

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

// Files of this run in the system's folder for them: each launch's
// hand-back and standard error, removed once read (the first launch's
// hand-back at the end, as the later launches read their calls from it), on
// an interrupt, and when the run goes.
class LaunchFiles {
  public:
    explicit LaunchFiles(std::uint32_t launches) {
        std::error_code error;
        fs::path folder = fs::temp_directory_path(error);
        if (error) folder = ".";
        // The first launch's hand-back, made where none is, claims its
        // names for this run: runs in other process spaces (Wine's) may
        // have the same process id.
        for (std::uint32_t attempt = 0; attempt < 1000 && hand_backs_.empty(); ++attempt) {
            const std::string stem = "hexlab-" + std::to_string(platform::process_id()) + "-" +
                                     std::to_string(attempt) + "-launch-";
            if (!platform::create_new_file((folder / (stem + "1.json")).string())) continue;
            for (std::uint32_t launch = 0; launch < launches; ++launch) {
                hand_backs_.push_back((folder / (stem + std::to_string(launch + 1) + ".json")).string());
                errors_.push_back((folder / (stem + std::to_string(launch + 1) + ".err")).string());
            }
        }
    }
    bool made() const { return !hand_backs_.empty(); }
    ~LaunchFiles() {
        for (std::uint32_t launch = 0; launch < hand_backs_.size(); ++launch)
            done_with(launch, true);
    }
    LaunchFiles(const LaunchFiles &) = delete;
    LaunchFiles &operator=(const LaunchFiles &) = delete;
    // False when an interrupt could not be made to remove them.
    bool starting(std::uint32_t launch) {
        return remove_on_interrupt(hand_backs_[launch]) && remove_on_interrupt(errors_[launch]);
    }
    void done_with(std::uint32_t launch, bool first_too = false) {
        remove(errors_[launch]);
        if (launch > 0 || first_too) remove(hand_backs_[launch]);
    }
    const std::string &hand_back(std::uint32_t launch) const { return hand_backs_[launch]; }
    const std::string &errors(std::uint32_t launch) const { return errors_[launch]; }

  private:
    static void remove(const std::string &path) {
        forget_removal(path);
        std::error_code error;
        fs::remove(path, error);
    }
    std::vector<std::string> hand_backs_, errors_;
};

} // namespace

bool same_plan(const Measurement &first, const Measurement &later) {
    if (first.routines != later.routines || first.null_calls != later.null_calls ||
        first.null_short_calls != later.null_short_calls || first.copies.size() != later.copies.size() ||
        first.cells.size() != later.cells.size())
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

LaunchesRun run_launches(const std::vector<std::string> &arguments, std::uint32_t most_launches,
                         const NextLaunch &next, std::span<const PlacedCopy> copies,
                         std::span<const OwnRoutine> own_routines,
                         const std::function<void(std::uint32_t)> &starting) {
    LaunchesRun run;
    LaunchFiles files(most_launches);
    if (!files.made()) {
        run.exit_code = 1;
        run.error = "cannot make a file for the launches in the temporary folder";
        return run;
    }
    for (std::uint32_t launch = 0; launch < most_launches; ++launch) {
        const std::optional<LaunchTurn> turn = next(run);
        if (!turn) break;
        if (starting) starting(launch);
        const auto started_at = std::chrono::steady_clock::now();
        const std::string which =
            "launch " + std::to_string(launch + 1) + " of " + std::to_string(std::max(turn->of, launch + 1));
        std::vector<std::string> child_arguments = arguments;
        child_arguments.insert(child_arguments.end(),
                               {"--launch-hand-back", files.hand_back(launch), "--launch-of",
                                std::to_string(most_launches), "--launch-number", std::to_string(launch)});
        if (turn->seconds > 0)
            child_arguments.insert(child_arguments.end(),
                                   {"--launch-time", formatted("%.6f", turn->seconds)});
        if (launch > 0)
            child_arguments.insert(child_arguments.end(), {"--launch-calls-from", files.hand_back(0)});
        if (!files.starting(launch)) {
            run.exit_code = 1;
            run.error = which + ": too many files to remove on an interrupt";
            return run;
        }
        {
            std::ofstream create(files.errors(launch)); // the child's standard error goes here
        }
        // An interrupt ends a launch it knows of; it knows of every launch
        // from its start to its end.
        platform::Child child;
        std::string error;
        platform::pause_interrupts();
        const bool started =
            platform::start_own_executable(child_arguments, files.errors(launch), child, error);
        end_on_interrupt(child.handle);
        platform::resume_interrupts();
        if (!started) {
            run.exit_code = 1;
            run.error = which + ": " + error;
            return run;
        }
        platform::wait_for_end(child);
        platform::pause_interrupts();
        end_on_interrupt(0);
        const int code = platform::collect_child(child);
        platform::resume_interrupts();
        if (code != 0) {
            const std::string said = child_message(files.errors(launch));
            run.exit_code = code;
            if (code == 130 || code == 143) {
                run.error = which + " was interrupted; no result file was written";
            } else if (code > 128) {
                run.exit_code = 1;
                run.error = which + " was ended by signal " + std::to_string(code - 128) +
                            "; no result file was written";
            } else {
                run.error = which + " failed" +
                            (said.empty() ? " with exit code " + std::to_string(code) : ": " + said);
            }
            return run;
        }
        std::string text, problem;
        if (!read_whole(files.hand_back(launch), text)) {
            run.exit_code = 1;
            run.error = which + " handed nothing back";
            return run;
        }
        auto record = read_hand_back(text, copies, own_routines, problem);
        if (!record) {
            run.exit_code = 1;
            run.error = which + " handed back something unreadable: " + problem;
            return run;
        }
        if (!run.records.empty() && !same_plan(run.records.front().measurement, record->measurement)) {
            run.exit_code = 1;
            run.error = which + " handed back a measurement of another plan than the first launch's";
            return run;
        }
        run.records.push_back(std::move(*record));
        run.wall_seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_at).count());
        files.done_with(launch);
    }
    return run;
}

bool hand_back(const LaunchRecord &record, const std::string &path, std::string &error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << hand_back_text(record);
    file.close();
    if (file) return true;
    error = "cannot hand the measurement back in " + path;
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
