// Routines of one's own, loaded as hexlab --routine loads them: a copy of a
// contestant's source comes out as the contestant's very bytes, where a
// placed copy of it would sit, passes its check and is timed by samplers
// that call it.
#include "contestants/roster.h"
#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/placements.h"
#include "platform/files.h"
#include "tests/expectations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string nasm = "nasm";

// Loads the file as the routine's copy, and holds it to the contestant.
void expect_copy_of(const RosterEntry &entry, const std::string &path, bool entry_where_built) {
    SCOPED_TRACE(entry.name);
    const std::vector<std::string> paths{path};
    OwnRoutines own(OwnRoutineFiles{paths, entry.family, nasm});
    const OwnRoutine &copy = own.routines()[0];
    ASSERT_EQ(copy.code_size, entry.code_size);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(copy.lab.routine),
                          reinterpret_cast<const void *>(entry.routine), entry.code_size),
              0);
    // Where the line+0 copy of the contestant would sit; a .bin's entry is
    // its first byte.
    EXPECT_EQ(page_offset_of(copy.lab.routine) % 64,
              entry_where_built ? page_offset_of(entry.routine) % 16 : 0);
    // A text longer than the page before the guard is checked too.
    check_own_routines(own.routines(), {"ABCDEF01", "9fA3c2E1", std::string(5000, '1')}, 1);
    EXPECT_EQ(copy.failure, "");
    EXPECT_GT(copy.texts_checked, 65536u);
    // The sampler calls it as often as asked. The least of many tries stands
    // for each count: any one of them may be hit by an interrupt.
    std::uint64_t one_call = UINT64_MAX;
    std::uint64_t thousand_calls = UINT64_MAX;
    for (int attempt = 0; attempt < 50; ++attempt) {
        one_call = std::min(one_call, copy.lab.with_rdtscp("ABCDEF01", 1));
        thousand_calls = std::min(thousand_calls, copy.lab.with_rdtscp("ABCDEF01", 1000));
    }
    EXPECT_GT(thousand_calls, 10 * one_call);
    EXPECT_EQ(copy.lab.routine("ABCDEF01"), 0xABCDEF01u);
}

} // namespace

// The build cuts these from the sources of the contestants that refer to no
// absolute address; hexlab takes the .bin as it is, on both systems.
TEST(OwnRoutine, FlatBinaryCutFromAContestantsSourceIsThatContestant) {
    for (const char *name : {"Tehex2dw", "p_htodw"})
        expect_copy_of(*roster_entry(name), std::string(ROUTINE_FIXTURES) + "copy_of_" + name + ".bin",
                       false);
}

#if ASSEMBLES_WITH_NASM
// Every contestant's source, with the lines that give a routine of one's own
// what the contestant's expectations say, assembled by NASM for the address
// hexlab chose: the digit table's address and the entry come out right.
TEST(OwnRoutine, EveryContestantsSourceAssembledIsThatContestant) {
    // A folder of this process's own: other builds may run the same test.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("hexlab-own-routine-test-" + std::to_string(platform::process_id()));
    std::filesystem::create_directories(folder);
    for (std::uint32_t row = 0; row < roster_size; ++row) {
        const RosterEntry &entry = roster[row];
        std::string file_name = entry.name;
        for (char &c : file_name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::ifstream source(std::string(CONTESTANT_SOURCES) + file_name + ".asm");
        std::ostringstream text;
        text << "; hexlab reads past end: " << expectation_of(entry.name)->bytes_past_end << "\n"
             << source.rdbuf();
        const auto path = folder / ("copy_of_" + file_name + ".asm");
        std::ofstream(path) << text.str();
        expect_copy_of(entry, path.string(), true);
    }
    std::filesystem::remove_all(folder);
}
#endif

// A launch loads the run's files again, where the run placed them, and
// takes the run's check for them when they are the same files and they
// assembled to the same bytes; a file that changed in between, a file that
// assembled to other bytes (an %include edited, a --nasm that assembles
// otherwise), or verdicts for other routines, stop the launch before
// anything of it is called.
TEST(OwnRoutine, ALaunchTakesTheRunsCheckOfTheSameBytes) {
    const auto loaded = [](std::vector<std::string> hashes) {
        std::vector<OwnRoutine> routines;
        for (const std::string &hash : hashes) {
            OwnRoutine &routine = routines.emplace_back();
            routine.path = routines.size() == 1 ? "r1.asm" : "r2.asm";
            routine.hash = hash.substr(0, hash.find('/'));
            routine.binary_hash = hash.substr(hash.find('/') + 1);
        }
        return routines;
    };
    const auto *at = reinterpret_cast<const std::uint8_t *>(std::uintptr_t{0x12340000});
    std::vector<OwnRoutine> run = loaded({"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b2"});
    run[1].failure = "ebx changed; text 00";
    const std::vector<std::string> verdicts = check_verdicts(run, at);
    EXPECT_EQ(verdicts, (std::vector<std::string>{"at:0x12340000", "fnv1a64:01/fnv1a64:b1=ok",
                                                  "fnv1a64:02/fnv1a64:b2=wrong"}));
    EXPECT_EQ(code_address_in(verdicts), at);

    std::vector<OwnRoutine> same = loaded({"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b2"});
    same[0].failure = "left from before";
    EXPECT_EQ(take_check_verdicts(same, at, verdicts, {}, 1), "");
    EXPECT_FALSE(same[0].wrong());
    EXPECT_TRUE(same[1].wrong());

    const struct {
        std::vector<std::string> hashes;
        std::vector<std::string> verdicts;
        const char *error;
    } refused[] = {
        {{"fnv1a64:01/fnv1a64:b1", "fnv1a64:03/fnv1a64:b2"},
         verdicts,
         "--routine \"r2.asm\": changed since the run checked it"},
        {{"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b3"},
         verdicts,
         "--routine \"r2.asm\": assembled to other bytes in this launch than those the run checked"},
        {{"fnv1a64:01/fnv1a64:b9", "fnv1a64:02/fnv1a64:b2"},
         verdicts,
         "\"r1.asm\": assembled to other bytes"},
        {{"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b2"},
         {"at:0x12340000", "fnv1a64:01/fnv1a64:b1=ok", "fnv1a64:02/fnv1a64:b2=unknown"},
         "\"r2.asm\": assembled to other bytes"},
        {{"fnv1a64:01/fnv1a64:b1"}, verdicts, "the run's check has 2 routines of your own, this launch 1"},
        {{"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b2"},
         {},
         "the run's check has 0 routines of your own"},
        {{"fnv1a64:01/fnv1a64:b1", "fnv1a64:02/fnv1a64:b2"},
         {"fnv1a64:01/fnv1a64:b1=ok", "fnv1a64:02/fnv1a64:b2=ok"},
         "the run's check has"}, // no address
    };
    for (const auto &test : refused) {
        std::vector<OwnRoutine> routines = loaded(test.hashes);
        const std::string error = take_check_verdicts(routines, at, test.verdicts, {}, 1);
        EXPECT_NE(error.find(test.error), std::string::npos) << error;
    }
}

// A routine's name at the edges of its rule: up to 40 characters, a letter
// or _ first, then letters, digits, _ - and dot.
TEST(OwnRoutine, NamesAtTheEdgesOfTheRule) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("own-routine-names-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    const struct {
        std::string name;
        bool taken;
    } cases[] = {
        {std::string(40, 'a'), true},
        {std::string(41, 'a'), false},
        {"_a", true},
        {"a1.b-c_d", true},
        {"1a", false},
        {"-a", false},
        {".a", false},
        {"a b", false},
        {"a\x7F", false},
        {"\xC3\x84", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (folder / "routine.asm").string();
        std::ofstream(path, std::ios::binary) << "; hexlab family: table\n; hexlab name: " << c.name << "\n";
        const std::vector<std::string> paths{path};
        const std::string family = "table";
        // Named by a .asm's line, without NASM: its name is read first.
        try {
            OwnRoutines own(OwnRoutineFiles{paths, family, "no-such-nasm-here"});
            ADD_FAILURE() << "loaded without NASM";
        } catch (const OwnRoutineError &error) {
            const bool refused_name =
                std::string(error.what()).find("is not letters, digits") != std::string::npos;
            EXPECT_EQ(refused_name, !c.taken) << error.what();
        }
    }
    fs::remove_all(folder);
}
