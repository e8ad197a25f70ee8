// Files by DOS names as the program meets them: special files in place of game files or
// levels, names that would leave the game folder, writes into case-insensitive matches, hard
// links, owners, stale temporary files and why a load was refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "maprender/VORNGRAF.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

using support::names_in;
using support::read_bytes;
using support::TempDir;
namespace fs = std::filesystem;

namespace {

// Length of a level file's header. Cell i lies at kHeader + i, so a 3 by 3 level takes 675 + 9 =
// 684 bytes.
constexpr size_t kHeader = 675;

// Takes a host path, not a DOS name, so a test can fix the exact case on disk. The stream is a
// temporary: it is flushed and closed before the function returns.
void write(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A level file of the given size in its header, with every cell `fill`.
std::vector<unsigned char> level_bytes(INT16 w, INT16 h, unsigned char fill = 0) {
    // Cells are added only when both sides are positive, so a header claiming 0 x 5 or 5 x -1 is
    // written with no cells instead of a wrapped size.
    std::vector<unsigned char> file(kHeader + size_t(w > 0 && h > 0 ? w * h : 0), fill);
    std::fill(file.begin(), file.begin() + kHeader, 0);
    std::memcpy(&file[4], &w, 2);
    std::memcpy(&file[6], &h, 2);
    file[12] = 1;
    return file;
}

// Runs `body` in a child process and gives its exit status, or -1 when it is still not done
// after `seconds` (a call that blocks on opening a FIFO never is).
int in_child(const std::function<int()>& body, unsigned seconds = 20) {
    // The child gets a copy of any unwritten output and would print it a second time if `body`
    // ended the process through exit().
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Set in the child, because a pending alarm is not inherited over fork. Its signal kills a
        // blocked child, which the parent then sees as not exited.
        alarm(seconds);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        // _exit ends the child here, so it neither goes on with the parent's test nor runs the
        // destructors of the copied fixture.
        _exit(body());
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    // Death by any signal gives -1, so a crash in `body` shows as a failure just as a timeout
    // does.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Gives each test an empty working directory and a cleared level header. dir_ has to stay declared
// before in_dir_, which is built from its path and destroyed first.
class DosFiles : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        dos_keep_names_inside(false);
        mapsaker = mapinfo{};
    }
    // Some tests end with the rule switched on, so it is switched off here for whatever runs next
    // in the process.
    void TearDown() override { dos_keep_names_inside(false); }

    // A level in memory, as the menu leaves a new one.
    void new_level(INT16 w, INT16 h, UINT8 fill) {
        // map must be null or a heap block here. Freeing it first lets a test call new_level again
        // after a load or an earlier new_level.
        free(map);
        // The size is kept both in the globals and in the header record; setting them together
        // keeps the two in step for a save.
        kartbredd = mapsaker.bredd = w;
        karthojd = mapsaker.hojd = h;
        tilesheme = mapsaker.tileset = 1;
        map = static_cast<UINT8*>(calloc(size_t(w * h), 1));
        std::memset(map, fill, size_t(w * h));
    }

    support::EditorGlobals globals_{support::EditorGlobals::Grid::kEditor};
    TempDir dir_;
    support::WorkingDir in_dir_{dir_.path()};
};

// Every kind of file that is not a regular one, under the name `name`.
struct Special {
    const char* what;
    // Needs `name` to be free, since mkfifo, bind and create_symlink fail on an existing entry. An
    // ASSERT inside it leaves only the lambda, not the calling test.
    std::function<void(const std::string&)> make;
};

const std::vector<Special>& specials() {
    static const std::vector<Special> all = {
        {"folder", [](const std::string& n) { fs::create_directory(n); }},
        {"FIFO", [](const std::string& n) { ASSERT_EQ(mkfifo(n.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const std::string& n) { fs::create_symlink("/dev/zero", n); }},
        {"link to /dev/null", [](const std::string& n) { fs::create_symlink("/dev/null", n); }},
        {"socket",
         [](const std::string& n) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s", n.c_str());
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
             // Closing the socket does not remove its name, so the directory entry stays behind
             // for the loaders to meet.
             close(s);
         }},
    };
    return all;
}

}  // namespace

// Puts each special kind under all five names and runs the loaders in a child, since opening a
// FIFO could block for good. The child's exit status is the number of the check that failed, 0
// when all passed.
TEST_F(DosFiles, LoadersTreatSpecialFilesAsFilesThatCannotBeOpened) {
    fs::create_directories("graphics");
    fs::create_directories("data");
    for (const Special& s : specials()) {
        SCOPED_TRACE(s.what);
        for (const char* n : {"graphics/x.spr", "graphics/x.nfo", "data/x.pal", "data/x.col", "x.vmp"})
            fs::remove_all(n);
        for (const char* n : {"graphics/x.spr", "graphics/x.nfo", "data/x.pal", "data/x.col", "x.vmp"})
            s.make(n);

        EXPECT_EQ(in_child([] {
                      UINT8* ptr = nullptr;
                      // A refused load_file returns 0 but must still leave ptr non-null.
                      if (load_file("graphics\\x.spr", ptr, 100) != 0 || ptr == nullptr) return 1;
                      std::array<UINT8, 92> buffer;
                      // A known filler shows whether a refused load wrote anything into the
                      // caller's buffer; the palette entry and dcol below are checked in the same
                      // way.
                      buffer.fill(0x5A);
                      if (norm_load_file("graphics\\x.nfo", buffer.data(), 92) != 0) return 2;
                      for (UINT8 b : buffer)
                          if (b != 0x5A) return 3;
                      Pal(7, 1, 2, 3);
                      if (load_pal("data\\x.pal") != 0) return 4;
                      UINT8 r, g, b;
                      GetPal(7, r, g, b);
                      if (r != 1 || g != 2 || b != 3) return 5;
                      std::array<UINT8, 256> dcol;
                      dcol.fill(0x33);
                      if (load_col("data\\x.col", dcol.data()) != 0 || dcol[255] != 0x33) return 6;
                      if (loadmap("x.vmp") != 0) return 7;
                      return 0;
                  }),
                  0);
        // load_info has no way to say no but the fatal error.
        EXPECT_EQ(in_child([] {
                      char name[32] = "graphics\\x";
                      fiendeinfo info{};
                      headless::script("key x\n");
                      load_info(name, info);
                      return 0;
                  }),
                  1);
    }
}

// Each file breaks one rule, with the size limits tried from both sides. In cells.vmp each side is
// allowed, but 200 * 200 = 40000 passes 32767. The sized files hold as many cells as their headers
// claim, so a wrong length cannot be the reason.
TEST_F(DosFiles, RefusedLoadsSayWhy) {
    auto with = [](INT16 w, INT16 h) { return level_bytes(w, h); };
    write("twelve.vmp", std::vector<unsigned char>(12, 0));
    write("one.vmp", std::vector<unsigned char>(1, 0));
    write("wide.vmp", with(3000, 5));
    write("narrow.vmp", with(0, 5));
    write("high.vmp", with(5, 2341));
    write("low.vmp", with(5, -1));
    write("cells.vmp", with(200, 200));
    fs::create_directory("room.vmp");
    mkfifo("pipe.vmp", 0644);
    struct Case {
        const char* name;
        bool inside;
        const char* why;
    } cases[] = {
        {"nothere.vmp", false, "no such file"},
        {"nofolder\\a.vmp", false, "no such file"},
        {"twelve.vmp", false, "not a level: 12 bytes"},
        {"one.vmp", false, "not a level: 1 byte"},
        {"wide.vmp", false, "width 3000 is above 2340"},
        {"narrow.vmp", false, "width 0 is below 1"},
        {"high.vmp", false, "height 2341 is above 2340"},
        {"low.vmp", false, "height -1 is below 1"},
        {"cells.vmp", false, "200 x 200 is above 32767 tiles"},
        {"room.vmp", false, "a folder"},
        {"pipe.vmp", false, "not a regular file"},
        {"..\\twelve.vmp", true, "outside the game folder"},
        {"\\etc\\passwd", true, "outside the game folder"},
        {"", true, "no name"},
    };
    for (const Case& c : cases) {
        // Set for each case, because the same kind of name is judged differently with the rule on.
        // load_problem is read right after the load it explains.
        dos_keep_names_inside(c.inside);
        EXPECT_EQ(loadmap(c.name), 0) << c.name;
        EXPECT_STREQ(load_problem(), c.why) << c.name;
    }
}

TEST_F(DosFiles, NamesThatWouldLeaveTheGameFolderAreRefused) {
    fs::create_directories("game/lv");
    // Working one folder below the temporary one keeps "..\\" inside the test's own ground, where
    // a file that slipped out would show in the listing of dir_.
    fs::current_path("game");
    write("lv/in.vmp", level_bytes(3, 2, 7));
    dos_keep_names_inside(true);
    // Memory holds 9 and lv/in.vmp holds 7, so a later map[0] of 7 proves that the level came from
    // the file.
    new_level(3, 2, 9);
    for (const char* name : {"..\\out.vmp", "\\.vmp", "lv\\..\\..\\out.vmp", "/tmp/out.vmp", "..", ""})
        EXPECT_EQ(savemap(name), 0) << name;
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"game"});
    EXPECT_EQ(names_in("."), std::set<std::string>{"lv"});
    // This path ends at an existing level inside the folder, yet is refused because it passes
    // above the folder on its way.
    EXPECT_EQ(loadmap("lv\\..\\..\\game\\lv\\in.vmp"), 0);

    // Subfolders, and a ".." that stays inside, are what DOS allowed.
    ASSERT_EQ(loadmap("lv\\in.vmp"), 1);
    EXPECT_EQ(map[0], 7);
    // Going down into lv and back up never rises above the game folder, so the file lands beside
    // lv.
    ASSERT_EQ(savemap("lv\\..\\top.vmp"), 1);
    ASSERT_EQ(savemap(".\\lv\\sub.vmp"), 1);
    EXPECT_EQ(names_in("."), (std::set<std::string>{"lv", "top.vmp"}));
    EXPECT_EQ(names_in("lv"), (std::set<std::string>{"in.vmp", "sub.vmp"}));
}

// Saves and loads by names in another case, then lists the folders: a save that made a second file
// would show up as an extra name.
TEST_F(DosFiles, WritingReplacesTheCaseInsensitiveMatchAndKeepsItsName) {
    write("FOREST.VMP", level_bytes(4, 3, 1));
    fs::create_directory("Levels");
    write("Levels/One.Vmp", level_bytes(2, 2, 1));

    ASSERT_EQ(loadmap("forest.vmp"), 1);
    map[0] = 5;
    ASSERT_EQ(savemap("forest.vmp"), 1);
    EXPECT_EQ(read_bytes("FOREST.VMP")[kHeader], 5);

    new_level(2, 2, 6);
    ASSERT_EQ(savemap("LEVELS\\ONE.VMP"), 1);
    EXPECT_EQ(read_bytes("Levels/One.Vmp")[kHeader], 6);
    // A new file in a folder whose name differs in case goes into that folder.
    ASSERT_EQ(save_file("levels\\two.vmp", map, 4), 1);

    EXPECT_EQ(names_in("."), (std::set<std::string>{"FOREST.VMP", "Levels"}));
    EXPECT_EQ(names_in("Levels"), (std::set<std::string>{"One.Vmp", "two.vmp"}));

    char found[32];
    // The name comes back with the case found on disk for every part, and with DOS separators. A
    // missing file and a folder both give false.
    ASSERT_TRUE(dos_existing_name("levels\\one.vmp", found, sizeof found));
    EXPECT_STREQ(found, "Levels\\One.Vmp");
    EXPECT_FALSE(dos_existing_name("levels\\three.vmp", found, sizeof found));
    EXPECT_FALSE(dos_existing_name("levels", found, sizeof found));
}

// The save must write into the existing file, since putting a new file in its place would leave
// the other link with the old level.
TEST_F(DosFiles, AFileWithOtherHardLinksIsRewrittenInPlace) {
    new_level(5, 4, 1);
    ASSERT_EQ(savemap("lvl.vmp"), 1);
    fs::create_directory("copies");
    fs::create_hard_link("lvl.vmp", "copies/same.vmp");
    // Holds the permissions before the save; the inode number to compare is in before.st_ino.
    const auto inode = fs::status("lvl.vmp").permissions();
    struct stat before;
    stat("lvl.vmp", &before);

    // The cells shrink from 20 to 9, so the file must be cut from 695 to 684 bytes.
    new_level(3, 3, 8);  // smaller: the rest of the old file must go
    ASSERT_EQ(savemap("lvl.vmp"), 1);
    const auto saved = read_bytes("lvl.vmp");
    ASSERT_EQ(saved.size(), kHeader + 9);
    EXPECT_EQ(saved[kHeader + 8], 8);
    EXPECT_EQ(read_bytes("copies/same.vmp"), saved);
    struct stat after;
    stat("lvl.vmp", &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(fs::status("lvl.vmp").permissions(), inode);
    EXPECT_EQ(names_in("."), (std::set<std::string>{"copies", "lvl.vmp"}));
}

// A file newly made by root would belong to root, so a save that replaces the old one has to carry
// its owner, group and mode over. The last check shows that the new cells were really written.
TEST_F(DosFiles, ReplacingKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
    new_level(2, 2, 1);
    ASSERT_EQ(savemap("theirs.vmp"), 1);
    ASSERT_EQ(chown("theirs.vmp", 4321, 4322), 0);
    ASSERT_EQ(chmod("theirs.vmp", 0640), 0);
    new_level(2, 2, 2);
    ASSERT_EQ(savemap("theirs.vmp"), 1);
    struct stat st;
    ASSERT_EQ(stat("theirs.vmp", &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_bytes("theirs.vmp")[kHeader], 2);
}

TEST_F(DosFiles, AReadOnlyFolderStillTakesAWritableFileInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "running as root, where a folder's permissions do not stop writes";
    fs::create_directory("lv");
    new_level(4, 4, 1);
    ASSERT_EQ(savemap("lv\\open.vmp"), 1);
    ASSERT_EQ(savemap("lv\\shut.vmp"), 1);
    fs::permissions("lv/open.vmp", fs::perms(0666));
    fs::permissions("lv/shut.vmp", fs::perms(0444));
    // Done after both levels are saved, because from now on no entry can be made in lv, a
    // temporary file included. Only a file that is itself writable can still be saved.
    fs::permissions("lv", fs::perms(0555));
    new_level(4, 4, 3);
    EXPECT_EQ(savemap("lv\\open.vmp"), 1);
    EXPECT_EQ(savemap("lv\\shut.vmp"), 0);
    EXPECT_EQ(savemap("lv\\new.vmp"), 0);
    // Entries cannot be removed from a read-only folder, so the mode is put back for the clean-up.
    // The saves above use EXPECT, so a failure there still reaches this line.
    fs::permissions("lv", fs::perms(0755));
    EXPECT_EQ(read_bytes("lv/open.vmp")[kHeader], 3);
    EXPECT_EQ(read_bytes("lv/shut.vmp")[kHeader], 1);
    EXPECT_EQ(names_in("lv"), (std::set<std::string>{"open.vmp", "shut.vmp"}));
}

TEST_F(DosFiles, ASaveRemovesOnlyTheStaleTemporaryFilesOfItsLevel) {
    // A pid that runs nothing: a child that has ended.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    // Reaping the child matters: until then its pid still exists as a zombie and could pass for a
    // running process.
    waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    const std::string ours = ".lvl.vmp.vorn-save.";
    // One name carries an ended pid and the other this process's own, which counts as stale
    // although it runs.
    const std::vector<std::string> stale = {ours + dead + ".aB3dE9",
                                            ours + std::to_string(getpid()) + ".Zz0000"};
    const std::vector<std::string> kept = {
        ours + "1.aB3dE9",                           // pid 1 runs
        ours + dead + ".locked",                     // someone holds its lock
        ".other.vmp.vorn-save." + dead + ".aB3dE9",  // another level's
        ".lvl.vmp.backup",                           // not a name a save makes
        ours + dead + ".toolong1",
        ".lvl.vmp." + dead + ".aB3dE9",  // the designer's own: without the mark of a save
        ".lvl.vmp.vorn-save" + dead + ".aB3dE9",
    };
    for (const auto& n : stale) write(n, {1, 2, 3});
    for (const auto& n : kept) write(n, {1, 2, 3});
    // The pid in this name is dead, so only the lock can spare the file. It belongs to this open
    // descriptor, which therefore stays open until the save is over.
    const int held = open((ours + dead + ".locked").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    new_level(2, 2, 1);
    ASSERT_EQ(savemap("lvl.vmp"), 1);
    close(held);
    std::set<std::string> want(kept.begin(), kept.end());
    want.insert("lvl.vmp");
    // Comparing the whole listing checks three things at once: the stale files are gone, the
    // others are untouched, and the save left no temporary file of its own.
    EXPECT_EQ(names_in("."), want);
}
