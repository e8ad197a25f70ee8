// Saves that fail, run on the headless editor: a folder that is read-only or missing, a full
// disk, a write that fails halfway, a failing fsync or close (by the preloaded fault library),
// a read-only level file and a name that would leave the game folder. Each shows "couldnt save
// map", leaves the level on disk as it was and no temporary file beside it; the editor goes on,
// and a later save works. A save through a symbolic link replaces the file it points at and
// keeps the link. A read-only folder still takes a writable level, rewritten in place. A save
// ended by a signal leaves no temporary file; one ended by SIGKILL leaves one that the next
// save of that level removes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace support;

namespace {

constexpr size_t kHeader = 675;

std::string click(int x, int y) { return pointer(x, y, 1) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n"; }

// The cells the script paints: two clicks with tile 4, before and after the failed save.
constexpr int kFirstCol = 6, kFirstRow = 5, kSecondCol = 10, kSecondRow = 7;

// Paint, save (which fails), wait at the pipes while the test looks and mends, paint, save.
std::string failing_then_working_save(const std::string& opening) {
    return opening + "frames 2\n" + click(100, 100) + "type s\nframes 1\ndump screen failed.png\n" +
           "dump console arrive.fifo\ndump console release.fifo\nkey x\nframes 2\n" + click(160, 130) +
           "type s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n";
}

std::string load(const std::string& name) { return "type 2\ntype " + name + "\nkey Enter\n"; }

// The message is drawn in white from (20, 150); "couldnt save map" reaches past column 60,
// where "map saved" has ended.
bool says_couldnt_save(const Picture& screen) {
    bool long_text = false;
    for (int y = 150; y < 156; ++y)
        for (int x = 60; x < 84; ++x) long_text |= screen.rgb_at(x, y) == 0xFFFFFF;
    return long_text;
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        copy_game(dir_);
        fs::create_directory(dir_ / "lv");
        fs::copy_file(dir_ / "forest.vmp", dir_ / "lv/lvl.vmp");
        before_ = read_bytes(dir_ / "lv/lvl.vmp");
        ASSERT_GT(before_.size(), kHeader);
        mkfifo((dir_ / "arrive.fifo").c_str(), 0600);
        mkfifo((dir_ / "release.fifo").c_str(), 0600);
    }

    // The level as the editor saves it after the script's two clicks.
    std::vector<unsigned char> edited() const {
        std::vector<unsigned char> level = before_;
        const int width = le16(level, 4);
        level[kHeader + size_t(kFirstRow * width + kFirstCol)] = 4;
        level[kHeader + size_t(kSecondRow * width + kSecondCol)] = 4;
        return level;
    }

    std::map<std::string, std::string> faults(std::map<std::string, std::string> settings) const {
        settings["LD_PRELOAD"] = VORN_FAULT_LIB;
        settings.try_emplace("FAULT_MATCH", "lvl.vmp");
        settings.try_emplace("FAULT_TIMES", "1");
        settings["FAULT_LOG"] = dir_ / "faults.log";
        // A sanitizer build's runtime is content to come after the preloaded library.
        const char* asan = std::getenv("ASAN_OPTIONS");
        settings["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
        return settings;
    }

    // Runs the failing-then-working save on the level in lv/; `mend` runs while the editor
    // waits after the failure.
    void fails_then_works(const std::map<std::string, std::string>& env, const std::function<void()>& mend) {
        Process editor(editor_command(dir_.path(), failing_then_working_save(load("lv\\lvl.vmp")), env));
        ASSERT_TRUE(editor.meet(dir_ / "arrive.fifo")) << editor.err();
        EXPECT_TRUE(says_couldnt_save(read_png(dir_ / "failed.png")));
        EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), before_) << "the level on disk changed";
        EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"}) << "a temporary file was left";
        mend();
        ASSERT_TRUE(editor.meet(dir_ / "release.fifo"));
        ASSERT_EQ(editor.wait(), 0) << editor.err();
        EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), edited()) << "the later save did not work";
        EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"});
    }

    // Waits until the fault library says that a save's write has stalled.
    void wait_for_stall() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (read_text(dir_ / "faults.log").find("write stalled") == std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the save never stalled";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string edit_and_save() const {
        return load("lv\\lvl.vmp") + "frames 2\n" + click(100, 100) + click(160, 130) + save_and_leave;
    }

    void fault_happened() const {
        EXPECT_FALSE(read_text(dir_ / "faults.log").empty()) << "the fault library made no failure";
    }

    TempDir dir_;
    std::vector<unsigned char> before_;
};

}  // namespace

TEST_F(SaveFaults, ReadOnlyFolderAndReadOnlyFile) {
    // The fault library refuses new entries in a folder without its write bit, as the system
    // does for anyone but root: the folder is read-only to a save run as root too.
    fs::permissions(dir_ / "lv", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(dir_ / "lv/lvl.vmp", fs::perms::owner_read);
    fails_then_works(faults({{"FAULT_FOLDER_MODES", "1"}}), [&] {
        fs::permissions(dir_ / "lv", fs::perms::owner_all);
        fs::permissions(dir_ / "lv/lvl.vmp", fs::perms::owner_read | fs::perms::owner_write);
    });
}

TEST_F(SaveFaults, ReadOnlyFolderTakesAWritableLevelInPlace) {
    struct stat before;
    ASSERT_EQ(stat((dir_ / "lv/lvl.vmp").c_str(), &before), 0);
    fs::permissions(dir_ / "lv/lvl.vmp", fs::perms(0666));
    fs::permissions(dir_ / "lv", fs::perms(0555));
    Process editor(editor_command(dir_.path(), edit_and_save(), faults({{"FAULT_FOLDER_MODES", "1"}})));
    ASSERT_EQ(editor.wait(), 0) << editor.err();
    fault_happened();
    fs::permissions(dir_ / "lv", fs::perms(0755));
    EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), edited());
    struct stat after;
    ASSERT_EQ(stat((dir_ / "lv/lvl.vmp").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0666u);
    EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"});
}

TEST_F(SaveFaults, InPlaceRewriteThatFailsHalfwayPutsTheLevelBack) {
    fs::permissions(dir_ / "lv", fs::perms(0555));
    fails_then_works(
        faults({{"FAULT_FOLDER_MODES", "1"}, {"FAULT_WRITE_AFTER", "1000"}, {"FAULT_ERRNO", "EIO"}}),
        [&] { fs::permissions(dir_ / "lv", fs::perms(0755)); });
    fault_happened();
}

TEST_F(SaveFaults, SignalsDuringASaveTakeTheTemporaryFileWithThem) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        fs::remove(dir_ / "faults.log");
        Process editor(editor_command(dir_.path(), edit_and_save(), faults({{"FAULT_STALL", "1"}})));
        wait_for_stall();
        ASSERT_GE(names_in(dir_ / "lv").size(), 2u) << "no temporary file while the save stalls";
        ASSERT_EQ(kill(editor.pid(), sig), 0);
        EXPECT_EQ(editor.wait(), 128 + sig) << editor.err();
        EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"});
        EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), before_);
    }
}

TEST_F(SaveFaults, TheNextSaveRemovesWhatAKilledSaveLeft) {
    {
        Process editor(editor_command(dir_.path(), edit_and_save(), faults({{"FAULT_STALL", "1"}})));
        wait_for_stall();
        ASSERT_EQ(kill(editor.pid(), SIGKILL), 0);
        EXPECT_EQ(editor.wait(), 128 + SIGKILL);
    }
    ASSERT_EQ(names_in(dir_ / "lv").size(), 2u) << "SIGKILL left no temporary file to clean";
    EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), before_);
    Process editor(editor_command(dir_.path(), edit_and_save()));
    ASSERT_EQ(editor.wait(), 0) << editor.err();
    EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"});
    EXPECT_EQ(read_bytes(dir_ / "lv/lvl.vmp"), edited());
}

TEST_F(SaveFaults, NamesThatWouldLeaveTheGameFolderAreNotSaved) {
    // The game one folder down, so that its parent is the test's own.
    fs::create_directory(dir_ / "inner");
    fs::copy(game_dir(), dir_ / "inner", fs::copy_options::recursive);
    for (const char* name : {"..\\up", "\\"}) {
        SCOPED_TRACE(name);
        Process editor(
            editor_command(dir_ / "inner", new_level(1, 20, 10, name) +
                                               "frames 2\ntype s\nframes 1\ndump screen ../said.png\n" +
                                               "key x\nframes 1\nkey Esc\nframes 2\n"));
        ASSERT_EQ(editor.wait(), 0) << editor.err();
        EXPECT_TRUE(says_couldnt_save(read_png(dir_ / "said.png")));
    }
    EXPECT_FALSE(fs::exists(dir_ / "up.vmp"));
    EXPECT_FALSE(fs::exists("/.vmp"));
}

TEST_F(SaveFaults, FolderThatDoesNotExist) {
    Process editor(editor_command(dir_.path(), failing_then_working_save(new_level(1, 30, 20, "nd\\lvl"))));
    ASSERT_TRUE(editor.meet(dir_ / "arrive.fifo")) << editor.err();
    EXPECT_TRUE(says_couldnt_save(read_png(dir_ / "failed.png")));
    EXPECT_FALSE(fs::exists(dir_ / "nd"));
    fs::create_directory(dir_ / "nd");
    ASSERT_TRUE(editor.meet(dir_ / "release.fifo"));
    ASSERT_EQ(editor.wait(), 0) << editor.err();
    const auto saved = read_bytes(dir_ / "nd/lvl.vmp");
    ASSERT_EQ(saved.size(), kHeader + 30 * 20);
    EXPECT_EQ(saved[kHeader + kFirstRow * 30 + kFirstCol], 4);
    EXPECT_EQ(saved[kHeader + kSecondRow * 30 + kSecondCol], 4);
    EXPECT_EQ(names_in(dir_ / "nd"), std::set<std::string>{"lvl.vmp"});
}

TEST_F(SaveFaults, AWriteFlushOrCloseThatFailsLeavesTheLevelAndTheNextSaveWorks) {
    ASSERT_GT(before_.size(), 1000u);
    const struct {
        const char* what;
        std::map<std::string, std::string> settings;
    } cases[] = {
        {"a full disk", {{"FAULT_WRITE_AFTER", "0"}, {"FAULT_ERRNO", "ENOSPC"}}},
        {"a write that fails halfway", {{"FAULT_WRITE_AFTER", "1000"}, {"FAULT_ERRNO", "EIO"}}},
        {"an fsync that fails", {{"FAULT_FSYNC", "1"}, {"FAULT_ERRNO", "EIO"}}},
        {"a close that fails", {{"FAULT_CLOSE", "1"}, {"FAULT_ERRNO", "EIO"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(dir_ / "lv/lvl.vmp", before_);
        fs::remove(dir_ / "faults.log");
        fails_then_works(faults(c.settings), [] {});
        fault_happened();
    }
}

TEST_F(SaveFaults, ReadOnlyFileIsRefusedAndKept) {
    fs::permissions(dir_ / "lv/lvl.vmp",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fails_then_works({}, [&] {
        EXPECT_EQ(fs::status(dir_ / "lv/lvl.vmp").permissions(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        fs::permissions(dir_ / "lv/lvl.vmp", fs::perms::owner_write, fs::perm_options::add);
    });
    EXPECT_EQ(fs::status(dir_ / "lv/lvl.vmp").permissions(), fs::perms::owner_read | fs::perms::owner_write |
                                                                 fs::perms::group_read |
                                                                 fs::perms::others_read);
}

TEST_F(SaveFaults, SaveThroughASymbolicLinkReplacesItsTarget) {
    fs::create_directory(dir_ / "real");
    fs::rename(dir_ / "lv/lvl.vmp", dir_ / "real/target.vmp");
    fs::create_symlink("../real/target.vmp", dir_ / "lv/lvl.vmp");
    std::string script = load("lv\\lvl.vmp") + "frames 2\n" + click(100, 100) + click(160, 130) +
                         "type s\nframes 1\nkey x\nframes 1\nkey Esc\nframes 2\n";
    Process editor(editor_command(dir_.path(), script));
    ASSERT_EQ(editor.wait(), 0) << editor.err();
    ASSERT_TRUE(fs::is_symlink(dir_ / "lv/lvl.vmp"));
    EXPECT_EQ(fs::read_symlink(dir_ / "lv/lvl.vmp"), "../real/target.vmp");
    EXPECT_EQ(read_bytes(dir_ / "real/target.vmp"), edited());
    EXPECT_EQ(names_in(dir_ / "real"), std::set<std::string>{"target.vmp"});
    EXPECT_EQ(names_in(dir_ / "lv"), std::set<std::string>{"lvl.vmp"});
}
