#include "hexlab/commands/launches.h"
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
