// Files rewritten in place (a file with other hard links, a file in a read-only folder) when the
// rewrite fails or meets another: a write failing part way through the fault library, a real
// full disk (a small tmpfs, where this process may mount one), and two saves of one level at
// once. The old contents come back whole under every name, nothing is left beside them, and
// two saves at once come one after the other.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace support;

namespace {

using Bytes = std::vector<unsigned char>;

constexpr size_t kMB = size_t{1} << 20;
constexpr size_t kHeader = 675;

// Bytes that tell any part of a file from any other, eight at a time (a sanitizer build makes
// a byte at a time slow at 17 MB).
Bytes random_bytes(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    Bytes bytes(size);
    for (size_t i = 0; i < size; i += 8) {
        const uint64_t word = random();
        std::memcpy(&bytes[i], &word, std::min<size_t>(8, size - i));
    }
    return bytes;
}

std::map<std::string, std::string> faults(const fs::path& log, std::map<std::string, std::string> settings) {
    settings["LD_PRELOAD"] = VORN_FAULT_LIB;
    settings["FAULT_LOG"] = log.string();
    // A sanitizer build's runtime is content to come after the preloaded library.
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
    return settings;
}

// vmptool, whose every output goes through the file layer's save.
Outcome vmptool(const fs::path& dir, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
    Command c;
    c.argv = {support::vmptool().string()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    c.env = env;
    c.patience = std::chrono::seconds(120);
    return run(c);
}

// The largest level there can be, of random wood tiles: its picture does not compress far.
void write_big_level(const fs::path& game) {
    Bytes level = read_bytes(game / "forest.vmp");
    level.resize(kHeader);
    level[4] = 151, level[5] = 0, level[6] = 217, level[7] = 0;
    std::mt19937 random(7);
    for (int i = 0; i < 151 * 217; ++i) level.push_back(static_cast<unsigned char>(random() % 88));
    write_bytes(game / "big.vmp", level);
}

class RewriteFaults : public ::testing::Test {
protected:
    void SetUp() override { copy_game(dir_); }
    TempDir dir_;
};

}  // namespace

// The old contents are held whole before the rewrite starts, whatever their size (a file past
// 16 MB used to be held in part, and a failure then left it empty under every name).
TEST_F(RewriteFaults, AFailedRewriteInPlacePutsTheWholeFileBack) {
    struct Case {
        size_t size;
        bool linked;  // else a read-only folder
        const char* error;
    };
    const std::vector<Case> cases = {
        {1 * kMB, true, "EIO"},  {17 * kMB, true, "EIO"},  {17 * kMB, true, "ENOSPC"},
        {1 * kMB, false, "EIO"}, {17 * kMB, false, "EIO"}, {17 * kMB, false, "ENOSPC"},
    };
    const fs::path out = dir_ / "out";
    // A picture vmptool makes is written whole beside its name and put in its place, so a
    // hard-linked one meets the failure in that write; a level it imports into a read-only
    // folder is rewritten in place, as the editor saves one.
    ASSERT_EQ(vmptool(dir_.path(), {"export", "forest.vmp", "-o", "forest.tmx"}).status, 0);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.size / kMB) + " MB, " +
                                 (c.linked ? "hard-linked, " : "read-only folder, ") + c.error;
        fs::create_directory(out);
        const Bytes old = random_bytes(c.size, unsigned(c.size));
        const std::string name = c.linked ? "picture.png" : "picture.vmp";
        write_bytes(out / name, old);
        if (c.linked) fs::create_hard_link(out / name, out / "twin.png");
        const std::set<std::string> before = names_in(out);
        std::map<std::string, std::string> settings = {{"FAULT_MATCH", name},
                                                       {"FAULT_WRITE_AFTER", "100"},
                                                       {"FAULT_TIMES", "1"},
                                                       {"FAULT_ERRNO", c.error}};
        if (!c.linked) {
            settings["FAULT_FOLDER_MODES"] = "1";
            fs::permissions(out, fs::perms(0555));
        }
        fs::remove(dir_ / "faults.log");
        Outcome r = vmptool(dir_.path(),
                            c.linked ? std::vector<std::string>{"render", "forest.vmp", "-o", "out/" + name}
                                     : std::vector<std::string>{"import", "forest.tmx", "-o", "out/" + name},
                            faults(dir_ / "faults.log", settings));
        fs::permissions(out, fs::perms(0755));
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << what << "\n" << r.err;
        EXPECT_NE(read_text(dir_ / "faults.log").find("write failed"), std::string::npos) << what;
        EXPECT_TRUE(read_bytes(out / name) == old) << what;
        if (c.linked) {
            EXPECT_TRUE(read_bytes(out / "twin.png") == old) << what;
        }
        EXPECT_EQ(names_in(out), before) << what;
        fs::remove_all(out);
    }
}

// The same on a real full disk: a tmpfs mounted in a mount namespace of a child of this test.
// The new picture is larger than the old file and the disk has no room left, so its write
// fails past the old size.
TEST_F(RewriteFaults, ARewriteInPlaceOntoAFullDiskPutsTheWholeFileBack) {
    write_big_level(dir_.path());
    struct Case {
        size_t size;
        int scale;          // of the new picture, larger than `size`
        const char* tmpfs;  // the disk's size
    };
    for (const Case& c : {Case{1 * kMB, 1, "size=4m"}, Case{17 * kMB, 16, "size=20m"}}) {
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        const fs::path disk = dir_ / "disk";
        fs::create_directory(disk);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // What went wrong, to the test; 77 when no disk could be mounted.
            auto fail = [&](const std::string& why, int status = 1) {
                if (write(pipe_fds[1], why.data(), why.size()) < 0) {
                }
                _exit(status);
            };
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", disk.c_str(), "tmpfs", 0, c.tmpfs) != 0)
                fail(std::string("cannot mount a tmpfs here: ") + std::strerror(errno), 77);
            const Bytes old = random_bytes(c.size, 3);
            write_bytes(disk / "picture.png", old);
            fs::create_hard_link(disk / "picture.png", disk / "twin.png");
            {
                // The rest of the disk, filled.
                FILE* filler = std::fopen((disk / "filler").c_str(), "wb");
                const Bytes block(64 * 1024, 1);
                while (filler && std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
                }
                if (filler) std::fclose(filler);
            }
            Outcome r = vmptool(dir_.path(), {"render", "big.vmp", "-o", "disk/picture.png", "--scale",
                                              std::to_string(c.scale)});
            if (r.status != 1)
                fail("the save did not fail: status " + std::to_string(r.status) + "\n" + r.err);
            if (read_bytes(disk / "picture.png") != old) fail("picture.png is not as it was");
            if (read_bytes(disk / "twin.png") != old) fail("twin.png is not as it was");
            if (names_in(disk) != std::set<std::string>{"filler", "picture.png", "twin.png"})
                fail("something was left beside the picture");
            _exit(0);
        }
        close(pipe_fds[1]);
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
        close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) GTEST_SKIP() << said;
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.size / kMB << " MB: " << said;
        fs::remove_all(disk);
    }
}

// Two editors save one hard-linked level at once; the first is held up in its write (it wrote
// nothing yet), the second moves the hero. The second waits for the first's lock, so the level
// ends as the second saved it, header and cells together, under both names.
TEST_F(RewriteFaults, TwoSavesOfOneLevelInPlaceComeOneAfterTheOther) {
    fs::create_directory(dir_ / "lv");
    fs::copy_file(dir_ / "forest.vmp", dir_ / "lv/lvl.vmp");
    fs::create_directory(dir_ / "ref");
    fs::copy_file(dir_ / "forest.vmp", dir_ / "ref/lvl.vmp");
    const std::string load = "type 2\ntype lv\\lvl.vmp\nkey Enter\nframes 2\n";
    auto click = [](int x, int y) {
        return pointer(x, y, 1) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n";
    };
    const std::string paint = load + click(100, 100) + click(160, 130) + save_and_leave;
    const std::string hero = load + pointer(200, 90) + "frames 1\ntype h\nframes 1\n" + save_and_leave;
    // What the second save alone makes of the level.
    std::string reference = hero;
    reference.replace(reference.find("lv\\"), 3, "ref\\");
    ASSERT_EQ(run_editor(dir_, reference).status, 0);
    const Bytes second = read_bytes(dir_ / "ref/lvl.vmp");
    const Bytes original = read_bytes(dir_ / "forest.vmp");
    ASSERT_NE(Bytes(second.begin(), second.begin() + kHeader),
              Bytes(original.begin(), original.begin() + kHeader))
        << "the second save does not move the hero";

    fs::create_hard_link(dir_ / "lv/lvl.vmp", dir_ / "lv/twin.vmp");
    const fs::path log = dir_ / "faults.log", go = dir_ / "go";
    Process first(editor_command(dir_.path(), paint,
                                 faults(log, {{"FAULT_MATCH", "lvl.vmp"},
                                              {"FAULT_STALL", "1"},
                                              {"FAULT_WRITE_AFTER", std::to_string(kHeader)},
                                              {"FAULT_STALL_UNTIL", go.string()},
                                              {"FAULT_TIMES", "1"}})));
    auto wait_for = [&](const std::string& line, Process* ends) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (read_text(log).find(line) == std::string::npos) {
            if (ends && ends->wait(std::chrono::seconds(0)) != -1) return false;
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    };
    ASSERT_TRUE(wait_for("write stalled", nullptr)) << "the first save never stalled\n" << first.err();
    Process later(editor_command(dir_.path(), hero, faults(log, {{"FAULT_MATCH", "lvl.vmp"}})));
    EXPECT_TRUE(wait_for("flock waits", &later)) << "the second save did not wait for the first";
    write_text(go, "");
    EXPECT_EQ(first.wait(), 0) << first.err();
    EXPECT_EQ(later.wait(), 0) << later.err();
    EXPECT_TRUE(read_bytes(dir_ / "lv/lvl.vmp") == second) << "the level is not the second save whole";
    EXPECT_TRUE(read_bytes(dir_ / "lv/twin.vmp") == second);
    EXPECT_EQ(names_in(dir_ / "lv"), (std::set<std::string>{"lvl.vmp", "twin.vmp"}));
}
