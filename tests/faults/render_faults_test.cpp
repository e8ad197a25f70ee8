// vmptool render's batch on a failing file system: its pictures go out without a flush each
// and are flushed together at the end; a flush that fails is said and fails the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace support;

TEST(RenderFaults, AFailedFlushOfTheBatchIsSaidAndFailsTheCommand) {
    TempDir dir;
    copy_game(dir);
    fs::create_directories(dir / "world/deep");
    fs::copy(dir / "forest.vmp", dir / "world/forest.vmp");
    fs::copy(dir / "caves.vmp", dir / "world/deep/caves.vmp");
    const char* asan = std::getenv("ASAN_OPTIONS");
    Command c;
    c.argv = {vmptool().string(), "render", "world", "-r", "--game", ".", "-o", "pictures"};
    c.dir = dir.path();
    c.env = {{"LD_PRELOAD", VORN_FAULT_LIB},
             {"FAULT_MATCH", "/pictures"},
             {"FAULT_FSYNC", "1"},
             {"FAULT_ERRNO", "EIO"},
             {"FAULT_LOG", dir / "faults.log"},
             {"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"}};
    const Outcome failing = run(c);
    EXPECT_EQ(failing.status, 1) << failing.err;
    EXPECT_NE(failing.err.find("cannot flush the pictures in"), std::string::npos) << failing.err;
    EXPECT_NE(failing.err.find("Input/output error"), std::string::npos) << failing.err;
    EXPECT_NE(read_text(dir / "faults.log").find("syncfs"), std::string::npos) << "no flush was made";
    // Each picture was written all the same, and the count says so.
    EXPECT_EQ(failing.out, "2 of 2 levels drawn into pictures\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "pictures/forest.png"));
    EXPECT_TRUE(fs::is_regular_file(dir / "pictures/deep/caves.png"));

    c.env.erase("FAULT_FSYNC");
    const Outcome working = run(c);
    EXPECT_EQ(working.status, 0) << working.err;
    EXPECT_EQ(working.err, "");
}
