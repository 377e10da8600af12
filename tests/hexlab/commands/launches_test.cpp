#include "hexlab/commands/launches.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Started as a launch (where a test below let a launch start, which it must
// not): this program is no hexlab, and would run every test again.
const bool started_as_a_launch = [] {
    if (std::getenv("HEXLAB_LAUNCH")) std::_Exit(97);
    return false;
}();

std::string read_all(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The system's temporary folder, for as long as it lives: a fresh folder of
// the test's own, so that the launches' folders seen there are the run's.
class OwnTemporaryFolder {
  public:
    explicit OwnTemporaryFolder(const std::string &name) : folder_(fs::temp_directory_path() / name) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char *variable : {"TMPDIR", "TMP", "TEMP"}) {
            const char *value = std::getenv(variable);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            platform::set_environment(variable, folder_.string());
        }
    }
    ~OwnTemporaryFolder() {
        const char *variables[] = {"TMPDIR", "TMP", "TEMP"};
        for (std::size_t index = 0; index < saved_.size(); ++index)
            platform::set_environment(variables[index], saved_[index].value_or(""));
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    const fs::path &path() const { return folder_; }
    // The launches' folders the run has made in it.
    std::vector<fs::path> launch_folders() const {
        std::vector<fs::path> found;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_))
            if (entry.path().filename().string().starts_with("hexlab-launches-"))
                found.push_back(entry.path());
        return found;
    }

  private:
    fs::path folder_;
    std::vector<std::optional<std::string>> saved_;
};

LaunchesRun one_launch(const std::function<void(std::uint32_t)> &starting) {
    bool asked = false;
    const NextLaunch next = [&asked](const LaunchesRun &) -> std::optional<LaunchTurn> {
        if (asked) return std::nullopt;
        asked = true;
        return LaunchTurn{0, 1};
    };
    return run_launches({"--samples", "2"}, 1, next, {}, {}, {}, starting);
}

// A file or a link at the name of a launch's hand-back or standard error
// (one its own user planted in the folder, or one left there) is never
// opened: the launch is not started, the run ends with a line, and what
// was there, and what a link points to, stays as it was.
TEST(Launches, TheirFilesAreMadeNewNeverOpenedWhereSomethingIsThere) {
    enum class Planted { file, link_to_file, dangling_link };
    const struct {
        const char *name;
        Planted planted;
    } cases[] = {
        {"1.json", Planted::file},          {"1.err", Planted::file},
#ifndef _WIN32
        {"1.json", Planted::link_to_file},  {"1.err", Planted::link_to_file},
        {"1.json", Planted::dangling_link}, {"1.err", Planted::dangling_link},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.planted)));
        const OwnTemporaryFolder temporary("hexlab-launch-files-test");
        const fs::path target = temporary.path() / "precious", absent = temporary.path() / "absent";
        write_file(target, "precious\n");
        fs::path planted;
        bool started = false;
        const LaunchesRun run = one_launch([&](std::uint32_t) {
            started = true;
            const std::vector<fs::path> folders = temporary.launch_folders();
            ASSERT_EQ(folders.size(), 1u);
            planted = folders.front() / c.name;
            if (c.planted == Planted::file) write_file(planted, "planted\n");
#ifndef _WIN32
            if (c.planted == Planted::link_to_file) fs::create_symlink(target, planted);
            if (c.planted == Planted::dangling_link) fs::create_symlink(absent, planted);
#endif
        });
        ASSERT_TRUE(started);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.error.find("launch 1 of 1: cannot make its files in "), std::string::npos) << run.error;
        EXPECT_EQ(read_all(target), "precious\n");
        EXPECT_FALSE(fs::exists(absent));
        // The run removes its folder, and with it what was planted there.
        EXPECT_TRUE(temporary.launch_folders().empty());
    }
}

// A run removes the folders that killed runs of its user left (their lock
// free), and nothing else: not a folder whose lock is held or missing, not
// a link to a folder, and not another user's folder, which only the
// ownership check keeps from a run as root (the permissions let root
// remove anything).
TEST(Launches, ARunRemovesOnlyItsOwnUsersAbandonedFolders) {
    const OwnTemporaryFolder temporary("hexlab-abandoned-folders-test");
    const fs::path mine = temporary.path() / "hexlab-launches-mine",
                   no_lock = temporary.path() / "hexlab-launches-nolock",
                   elsewhere = temporary.path() / "elsewhere";
    for (const fs::path &folder : {mine, no_lock, elsewhere})
        fs::create_directories(folder);
    write_file(mine / "lock", "");
    write_file(elsewhere / "lock", "");
    std::vector<fs::path> kept = {no_lock, elsewhere / "lock"};
#ifndef _WIN32
    const fs::path link = temporary.path() / "hexlab-launches-link";
    fs::create_directory_symlink(elsewhere, link);
    kept.push_back(link);
    const fs::path others = temporary.path() / "hexlab-launches-others";
    if (geteuid() == 0) {
        fs::create_directories(others);
        write_file(others / "lock", "");
        ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
        kept.push_back(others / "lock");
    }
#endif
    const NextLaunch none = [](const LaunchesRun &) { return std::nullopt; };
    const LaunchesRun run = run_launches({}, 1, none, {}, {}, {}, nullptr);
    EXPECT_EQ(run.exit_code, 0) << run.error;
    EXPECT_FALSE(fs::exists(mine));
    for (const fs::path &path : kept)
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
#ifndef _WIN32
    if (geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to be made";
#endif
}

// How a launch that did not end with 0 ends the run: its interrupt as the
// run's, a signal or an exception named (never a bare exit code for a
// crash), its own line, a full folder said as such where the launch could
// write no line.
TEST(Launches, AFailedLaunchEndsTheRunWithALineThatSaysWhy) {
    const struct {
        int code;
        const char *said, *exception;
        bool full;
        int exit_code;
        const char *line;
    } cases[] = {
        {130, "", "", false, 130, " was interrupted; no result file was written"},
        {143, "", "", true, 143, " was interrupted; no result file was written"},
        {139, "", "", false, 1, " was ended by signal 11; no result file was written"},
        {137, "", "", true, 1, " was ended by signal 9; no result file was written"},
        {-1073741819, "wine: Unhandled page fault", "an access violation", false, 1,
         " ended with an access violation; no result file was written"},
        {1, "--cpu 3: not allowed", "", true, 1, " failed: --cpu 3: not allowed"},
        {2, "", "", true, 2, " failed: the folder of the launches' files is full"},
        {1, "", "", false, 1, " failed with exit code 1"},
    };
    for (const auto &c : cases) {
        const LaunchFailure failure = launch_failure(c.code, c.said, c.exception, c.full);
        EXPECT_EQ(failure.exit_code, c.exit_code) << c.code;
        EXPECT_EQ(failure.line, c.line) << c.code;
    }
}

// Under Wine a crashed launch's exit code is its exception's.
TEST(Launches, WindowsExceptionsAreNamed) {
    const struct {
        unsigned code;
        const char *name;
    } cases[] = {
        {0xC0000005u, "an access violation"},
        {0x80000003u, "a breakpoint"},
        {0xC000001Du, "an illegal instruction"},
        {0xC00000FDu, "a stack overflow"},
        {1u, ""},
        {139u, ""},
    };
    for (const auto &c : cases) {
#ifdef _WIN32
        EXPECT_EQ(platform::exception_name(static_cast<int>(c.code)), c.name) << c.code;
#else
        EXPECT_EQ(platform::exception_name(static_cast<int>(c.code)), "") << c.code;
#endif
    }
}

} // namespace
