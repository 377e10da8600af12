// Another program run within limits, as NASM is: ended at its time limit
// and at its file limit, its messages in their file, a missing program
// told apart from a failing one.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

#ifndef _WIN32
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Filled by remember_child in the order of its calls and cleared before each run, so after a run
// it holds that run's calls alone.
std::vector<std::intptr_t> told;
void remember_child(std::intptr_t child) { told.push_back(child); }

// What code means depends on end: the exit status after exited, the signal's number after
// signalled and wrote_too_much, and 0 in the other cases.
struct ProgramCase {
    const char *name;
    std::vector<std::string> arguments;
    platform::ProgramEnd end;
    int code;
};

TEST(RunProgram, EndsWithinItsLimitsAndSaysHow) {
    // The process id in the name keeps two runs of the test at the same time out of each other's
    // files.
    const fs::path folder = fs::temp_directory_path() / ("run-program-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const ProgramCase cases[] = {
        {"exits", {"sh", "-c", "echo out; echo err >&2; exit 3"}, platform::ProgramEnd::exited, 3},
        {"runs too long", {"sleep", "5"}, platform::ProgramEnd::ran_too_long, 0},
        {"writes too much",
         {"head", "-c", "200000", "/dev/zero"},
         platform::ProgramEnd::wrote_too_much,
         SIGXFSZ},
        {"killed", {"sh", "-c", "kill -TERM $$"}, platform::ProgramEnd::signalled, SIGTERM},
        {"missing", {"no-such-program-here"}, platform::ProgramEnd::not_started, 0},
    };
    for (const ProgramCase &one : cases) {
        SCOPED_TRACE(one.name);
        platform::ProgramLimits limits;
        limits.error_path = (folder / "err.txt").string();
        // Each limit is meant for one case: 300 ms ends the sleep of 5 s, and 100000 bytes stop
        // head halfway through its 200000.
        limits.milliseconds = 300;
        limits.file_bytes = 100000;
        limits.started = remember_child;
        told.clear();
        const auto start = std::chrono::steady_clock::now();
        const platform::ProgramResult result =
            platform::run_program(one.arguments, (folder / "out.txt").string(), limits);
        // The bound lies between the limit of 300 ms and the 5 s of sleep, so a run that waited
        // for the sleeper to finish by itself would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(result.end, one.end);
        EXPECT_EQ(result.code, one.code);
        // The interrupt's ending knew the child while it ran, and knows it gone.
        ASSERT_EQ(told.size(), 2u);
        // This holds for the missing program too: a child is reported and then 0, although the end
        // is not_started.
        EXPECT_GT(told[0], 0);
        EXPECT_EQ(told[1], 0);
    }
    // The files are the ones the loop wrote to, so the exact contents expected below also show
    // that a run replaces what an earlier one left.
    const platform::ProgramResult echoed =
        platform::run_program({"sh", "-c", "echo out; echo err >&2"}, (folder / "out.txt").string(),
                              {(folder / "err.txt").string()});
    EXPECT_EQ(echoed.end, platform::ProgramEnd::exited);
    EXPECT_EQ(read_all(folder / "out.txt"), "out\n");
    EXPECT_EQ(read_all(folder / "err.txt"), "err\n");
    fs::remove_all(folder);
}

} // namespace
#endif
