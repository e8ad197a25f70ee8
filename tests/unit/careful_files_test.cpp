// The careful file layer against a hostile folder: links planted in the place of folders, of
// targets and of temporary files, FIFOs and devices to read, files where folders belong; and
// the backups and recovery copies written through it.
#include "platform/careful_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/level_backups.h"
#include "tests/support/files.h"

using support::names_in;
using support::read_text;
using support::TempDir;
using support::write_text;
namespace fs = std::filesystem;
namespace files = pc::files;

namespace {

// A game folder and, beside it, a folder standing for everything outside it, which no case
// may change.
class CarefulFiles : public ::testing::Test {
protected:
    CarefulFiles() {
        fs::create_directory(game());
        fs::create_directory(outside());
        write_text(outside() / "precious.txt", "precious");
    }

    fs::path game() const { return dir_.path() / "game"; }
    fs::path outside() const { return dir_.path() / "outside"; }

    void expect_outside_untouched() const {
        EXPECT_EQ(names_in(outside()), std::set<std::string>{"precious.txt"});
        EXPECT_EQ(read_text(outside() / "precious.txt"), "precious");
        EXPECT_FALSE(fs::is_symlink(outside() / "precious.txt"));
    }

    files::Folder game_folder() const {
        std::string why;
        files::Folder folder = files::Folder::open(game().string(), &why);
        EXPECT_TRUE(folder.valid()) << why;
        return folder;
    }

    TempDir dir_;
};

}  // namespace

TEST_F(CarefulFiles, FoldersOfOurOwnRefuseLinksAndFiles) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&, const fs::path&)> plant;
        const char* name;
        const char* said;
    };
    const Case cases[] = {
        {"a link to a folder elsewhere",
         [](const fs::path& g, const fs::path& o) { fs::create_directory_symlink(o, g / "backups"); },
         "backups", "is a link"},
        {"a link inside the path",
         [](const fs::path& g, const fs::path& o) {
             fs::create_directory(g / "recovery");
             fs::create_directory_symlink(o, g / "recovery" / "sub");
         },
         "recovery/sub", "recovery/sub is a link"},
        {"a dangling link",
         [](const fs::path& g, const fs::path& o) { fs::create_symlink(o / "none", g / "sessions"); },
         "sessions", "is a link"},
        {"a file in the place of a folder",
         [](const fs::path& g, const fs::path&) { write_text(g / "tiled", "x"); }, "tiled",
         "is not a folder"},
        {"a climb out", [](const fs::path&, const fs::path&) {}, "../outside", "is not a folder name"},
        {"an empty part", [](const fs::path&, const fs::path&) {}, "a//b", "is not a folder name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(game());
        fs::create_directory(game());
        c.plant(game(), outside());
        std::string why;
        const files::Folder folder = game_folder().own(c.name, &why);
        EXPECT_FALSE(folder.valid());
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
        expect_outside_untouched();
    }
    // Made when missing, entered when there, and not made when only entering.
    std::string why;
    EXPECT_FALSE(game_folder().own("recovery/a/b", &why, false).valid());
    EXPECT_NE(why.find("no such folder"), std::string::npos) << why;
    EXPECT_TRUE(game_folder().own("recovery/a/b", &why).valid()) << why;
    EXPECT_TRUE(fs::is_directory(game() / "recovery/a/b"));
    EXPECT_TRUE(game_folder().own("recovery/a/b", &why, false).valid()) << why;
}

TEST_F(CarefulFiles, AWriteReplacesALinkAtItsTargetAndNeverFollowsOne) {
    std::string why;
    const files::Folder folder = game_folder();
    // A link at the target, and links at every name a temporary could have had before.
    fs::create_symlink(outside() / "precious.txt", game() / "caves.vmp");
    fs::create_symlink(outside() / "precious.txt", game() / ".caves.vmp.part");
    ASSERT_TRUE(folder.write("caves.vmp", "level", &why)) << why;
    EXPECT_FALSE(fs::is_symlink(game() / "caves.vmp"));
    EXPECT_EQ(read_text(game() / "caves.vmp"), "level");
    EXPECT_EQ(fs::status(game() / "caves.vmp").permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    // No temporary is left, and a planted name stays as it was (it is not ours to remove).
    EXPECT_EQ(names_in(game()), (std::set<std::string>{"caves.vmp", ".caves.vmp.part"}));
    fs::remove(game() / ".caves.vmp.part");
    // A folder at the target is said, and stays.
    fs::create_directory(game() / "shots");
    EXPECT_FALSE(folder.write("shots", "x", &why));
    EXPECT_NE(why.find("is a folder"), std::string::npos) << why;
    // Nor is a device or a FIFO replaced: they stay as they are.
    ASSERT_EQ(mkfifo((game() / "pipe.png").c_str(), 0644), 0);
    EXPECT_FALSE(folder.write("pipe.png", "x", &why));
    EXPECT_NE(why.find("pipe.png is a FIFO"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_fifo(game() / "pipe.png"));
    if (fs::exists("/dev/full")) {
        EXPECT_FALSE(files::write_file("/dev/full", "x", &why));
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    // Names with a folder in them are no file names of this folder.
    EXPECT_FALSE(folder.write("../outside/precious.txt", "x", &why));
    EXPECT_FALSE(folder.write("", "x", &why));
    // An output path the designer named: the link at it is replaced as well.
    fs::create_symlink(outside() / "precious.txt", game() / "card.png");
    ASSERT_TRUE(files::write_file((game() / "card.png").string(), "png", &why, files::Flush::none)) << why;
    EXPECT_EQ(read_text(game() / "card.png"), "png");
    expect_outside_untouched();
}

TEST_F(CarefulFiles, ReadsAreBoundedAndTakeRegularFilesOnly) {
    const files::Folder folder = game_folder();
    std::string bytes, why;
    write_text(game() / "small.vmp", "12345");
    EXPECT_TRUE(folder.read("small.vmp", 5, &bytes, &why)) << why;
    EXPECT_EQ(bytes, "12345");
    EXPECT_FALSE(folder.read("small.vmp", 4, &bytes, &why));
    EXPECT_NE(why.find("small.vmp is 5 bytes, more than the 4 it may have"), std::string::npos) << why;
    bool whole = true;
    EXPECT_TRUE(files::read_head((game() / "small.vmp").string(), 3, &bytes, &whole, &why));
    EXPECT_EQ(bytes, "123");
    EXPECT_FALSE(whole);

    // A FIFO without a writer would block an open that waits; a device is no file.
    ASSERT_EQ(mkfifo((game() / "fifo.vmp").c_str(), 0644), 0);
    EXPECT_FALSE(folder.read("fifo.vmp", 100, &bytes, &why));
    EXPECT_NE(why.find("fifo.vmp is a FIFO, not a file"), std::string::npos) << why;
    EXPECT_FALSE(files::read_file("/dev/zero", 100, &bytes, &why));
    EXPECT_EQ(why, "/dev/zero is a device, not a file");
    EXPECT_FALSE(files::read_file(game().string(), 100, &bytes, &why));
    EXPECT_NE(why.find("a folder"), std::string::npos) << why;

    // In a folder of our own a link is no file; a path the designer named may be one.
    fs::create_symlink(outside() / "precious.txt", game() / "link.vmp");
    EXPECT_FALSE(folder.read("link.vmp", 100, &bytes, &why));
    EXPECT_NE(why.find("link.vmp is a link, not a file of its own"), std::string::npos) << why;
    EXPECT_TRUE(files::read_file((game() / "link.vmp").string(), 100, &bytes, &why)) << why;
    EXPECT_EQ(bytes, "precious");

    // A listing holds regular files only: no link, FIFO, folder or temporary.
    fs::create_directory(game() / "sub");
    write_text(game() / ".small.vmp.vorn-save.1.ABCDEF", "half");
    std::set<std::string> listed;
    for (const files::Entry& e : folder.files()) listed.insert(e.name);
    EXPECT_EQ(listed, std::set<std::string>{"small.vmp"});
    EXPECT_EQ(folder.folders(), std::vector<std::string>{"sub"});
}

// The quick read of a file a listing gave: what the name may have become since (a link, a
// FIFO, a folder) or a file past the bound is refused, never waited on, for the careful read
// to say what it is.
TEST_F(CarefulFiles, AListedReadTakesARegularFileOfItsOwnWholeOrNothing) {
    const files::Folder folder = game_folder();
    write_text(game() / "small.vmp", "12345");
    write_text(game() / "empty.vmp", "");
    write_text(game() / "large.vmp", std::string(70000, 'x'));
    ASSERT_EQ(mkfifo((game() / "fifo.vmp").c_str(), 0644), 0);
    fs::create_directory(game() / "sub.vmp");
    fs::create_symlink(game() / "small.vmp", game() / "link.vmp");
    write_text(game() / "sub.vmp" / "in.vmp", "in");
    struct Case {
        const char* name;
        size_t max;
        bool read;
        std::string bytes;
    };
    const Case cases[] = {
        {"small.vmp", 5, true, "12345"},
        {"small.vmp", 4, false, ""},
        {"empty.vmp", 5, true, ""},
        {"large.vmp", 70000, true, std::string(70000, 'x')},
        {"large.vmp", 69999, false, ""},
        {"fifo.vmp", 100, false, ""},
        {"sub.vmp", 100, false, ""},
        {"link.vmp", 100, false, ""},
        {"sub.vmp/in.vmp", 100, false, ""},
        {"missing.vmp", 100, false, ""},
        {"", 100, false, ""},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = {'o', 'l', 'd'};
        EXPECT_EQ(folder.read_listed(c.name, c.max, bytes), c.read) << c.name << " " << c.max;
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name << " " << c.max;
    }

    // Reading a file of its own leaves its access time as it was.
    const timespec times[2] = {{1000000000, 0}, {UTIME_OMIT, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (game() / "small.vmp").c_str(), times, 0), 0);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(folder.read_listed("small.vmp", 5, bytes));
    struct stat st {};
    ASSERT_EQ(stat((game() / "small.vmp").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    expect_outside_untouched();
}

TEST_F(CarefulFiles, RemovalAndMovesTouchOnlyTheNamedEntry) {
    const files::Folder folder = game_folder();
    std::string why;
    fs::create_symlink(outside() / "precious.txt", game() / "link.vmp");
    EXPECT_TRUE(folder.remove("link.vmp", &why)) << why;
    EXPECT_FALSE(fs::is_symlink(game() / "link.vmp"));
    fs::create_directory(game() / "sub");
    EXPECT_FALSE(folder.remove("sub", &why));
    EXPECT_TRUE(fs::is_directory(game() / "sub"));

    write_text(game() / "a.vmp", "a");
    write_text(game() / "b.vmp", "b");
    const files::Folder sub = folder.own("sub", &why);
    EXPECT_TRUE(folder.move("a.vmp", sub, "a.vmp", &why)) << why;
    EXPECT_EQ(read_text(game() / "sub/a.vmp"), "a");
    EXPECT_FALSE(fs::exists(game() / "a.vmp"));
    // Never over a file that is there.
    EXPECT_FALSE(folder.move("b.vmp", sub, "a.vmp", &why));
    EXPECT_NE(why.find("exists already"), std::string::npos) << why;
    EXPECT_EQ(read_text(game() / "sub/a.vmp"), "a");
    EXPECT_EQ(read_text(game() / "b.vmp"), "b");
    expect_outside_untouched();
}

TEST(CarefulNames, PrintableEscapesWhatATerminalOrALogWouldTakeAsCommands) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"caves.vmp", "caves.vmp"},
        {"a\nforged.vmp:0: error: x", "a\\nforged.vmp:0: error: x"},
        {"\x1b[2Jclear", "\\x1b[2Jclear"},
        {"tab\there\r", "tab\\there\\r"},
        {"back\\slash", "back\\\\slash"},
        {"gr\xc3\xb6n.vmp", "gr\xc3\xb6n.vmp"},  // UTF-8 stays
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},                // a C1 control does not
        {"bad\xff.vmp", "bad\\xff.vmp"},  // nor a stray byte
        {std::string("nul\0x", 5), "nul\\x00x"},
    };
    for (const auto& c : cases) EXPECT_EQ(files::printable(c.in), c.out) << c.out;
}

TEST_F(CarefulFiles, WritesWithSystemCallsOnlyMakeTheirFoldersAsFoldersOfOurOwn) {
    support::WorkingDir here(game());
    const char* folders[] = {"recovery", "sub"};
    const files::Piece pieces[] = {{"head", 4}, {"cells", 5}};
    std::vector<char> temp(files::temp_size("c.vmp"));
    ASSERT_TRUE(files::write_now(folders, 2, "c.vmp", pieces, 2, temp.data()));
    EXPECT_EQ(read_text(game() / "recovery/sub/c.vmp"), "headcells");
    EXPECT_EQ(names_in(game() / "recovery/sub"), std::set<std::string>{"c.vmp"});
    // recovery/ as a link to a folder elsewhere: nothing is written there.
    fs::remove_all(game() / "recovery");
    fs::create_directory_symlink(outside(), game() / "recovery");
    EXPECT_FALSE(files::write_now(folders, 1, "c.vmp", pieces, 2, temp.data()));
    expect_outside_untouched();
}

// ---- backups and recovery copies ----

namespace {

std::string backup_named(const std::string& stem, int year, int serial = 0) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = 0;
    when.tm_mday = 1;
    return pc::backup_name(stem + ".vmp", when, serial);
}

void set_time(const fs::path& file, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace

TEST_F(CarefulFiles, BackupsAreTrimmedByTheirFileTimesAndNeverTheOneJustMade) {
    // Ten backups whose names say a later time than now (a clock set back since, or local
    // time's autumn hour) and whose file times are older.
    fs::create_directories(game() / "backups");
    const std::time_t now = std::time(nullptr);
    for (int i = 0; i < 10; ++i) {
        const fs::path b = game() / "backups" / backup_named("caves", 2090 + i);
        write_text(b, "old " + std::to_string(i));
        set_time(b, now - 3600 * (10 - i));
    }
    // A file of the designer's that only looks like one of another level, and a link.
    write_text(game() / "backups/caves.notes.txt", "mine");
    fs::create_symlink(outside() / "precious.txt", game() / "backups" / backup_named("caves", 1990));
    write_text(game() / "caves.vmp", "now");
    std::string made, why;
    ASSERT_TRUE(pc::keep_backup(game().string(), (game() / "caves.vmp").string(), &made, &why)) << why;
    EXPECT_EQ(read_text(made), "now");
    const std::set<std::string> left = names_in(game() / "backups");
    EXPECT_EQ(left.count(fs::path(made).filename().string()), 1u) << "the backup just made was removed";
    EXPECT_EQ(left.count(backup_named("caves", 2090)), 0u) << "the oldest by file time stays";
    EXPECT_EQ(left.count(backup_named("caves", 2091)), 1u);
    EXPECT_EQ(left.count("caves.notes.txt"), 1u);
    expect_outside_untouched();
}

TEST_F(CarefulFiles, ALevelInAFolderKeepsBackupsOfItsOwn) {
    fs::create_directories(game() / "sub");
    write_text(game() / "c.vmp", "top");
    write_text(game() / "sub/c.vmp", "inner");
    std::string made, why;
    for (int i = 0; i < 11; ++i)
        ASSERT_TRUE(pc::keep_backup(game().string(), (game() / "sub/c.vmp").string(), &made, &why)) << why;
    ASSERT_TRUE(pc::keep_backup(game().string(), (game() / "c.vmp").string(), &made, &why)) << why;
    EXPECT_EQ(read_text(made), "top");
    EXPECT_EQ(fs::path(made).parent_path().filename(), "backups");
    size_t inner = 0;
    for (const auto& e : fs::directory_iterator(game() / "backups/sub")) {
        EXPECT_EQ(read_text(e.path()), "inner");
        ++inner;
    }
    EXPECT_EQ(inner, 10u);

    // backups/ as a link to a folder elsewhere: no backup, and nothing there is trimmed.
    fs::remove_all(game() / "backups");
    for (int i = 0; i < 12; ++i) write_text(outside() / backup_named("c", 2000 + i), "theirs");
    fs::create_directory_symlink(outside(), game() / "backups");
    EXPECT_FALSE(pc::keep_backup(game().string(), (game() / "c.vmp").string(), &made, &why));
    EXPECT_NE(why.find("backups is a link"), std::string::npos) << why;
    EXPECT_EQ(names_in(outside()).size(), 13u);
}

TEST_F(CarefulFiles, TheRecoveryListingTakesOnlyFilesOfItsOwnFolder) {
    fs::create_directories(game() / "recovery/sub");
    write_text(game() / "recovery/caves.vmp", "a");
    write_text(game() / "recovery/sub/c.vmp", "b");
    fs::create_symlink(outside() / "precious.txt", game() / "recovery/link.vmp");
    fs::create_directory_symlink(outside(), game() / "recovery/elsewhere");
    ASSERT_EQ(mkfifo((game() / "recovery/fifo.vmp").c_str(), 0644), 0);
    std::set<std::string> listed;
    for (const pc::RecoveryCopy& c : pc::recovery_copies(game().string())) listed.insert(c.name);
    EXPECT_EQ(listed, (std::set<std::string>{"caves.vmp", "sub/c.vmp"}));
    // recovery/ itself a link (to the root, say): nothing is offered.
    fs::remove_all(game() / "recovery");
    fs::create_directory_symlink("/", game() / "recovery");
    EXPECT_TRUE(pc::recovery_copies(game().string()).empty());
}
