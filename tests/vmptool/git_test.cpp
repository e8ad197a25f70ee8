// Levels in a real git repository: textconv through git diff and git log -p, and git-setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/vmptool/vmptool_fixture.h"

namespace {

namespace fs = std::filesystem;
using vmptool_test::Level;

// Splits text at its newlines. A newline at the end adds no empty line, a last line without one is
// kept, and empty text gives no lines: "a\n\nb" becomes "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        // When no newline is left, find returns npos, the largest size_t, so min picks the end of
        // the text. start then passes the size and the loop ends.
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines a diff takes away and adds, without its file headers.
std::vector<std::string> changed_lines(const std::string& diff) {
    // An empty line is no trouble for line[0]: on a const string it reads the terminating null,
    // which is neither sign, so the line is passed over.
    std::vector<std::string> changed;
    for (const std::string& line : lines_of(diff))
        if ((line[0] == '-' || line[0] == '+') && line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0)
            changed.push_back(line);
    return changed;
}

class Git : public ::testing::Test {
protected:
    // The folders must be there before git runs, since repo() is the folder it is started in. A
    // failed ASSERT here keeps gtest from running the test's body.
    void SetUp() override {
        ASSERT_TRUE(support::on_path("git")) << "the tests of levels in git need git";
        fs::create_directories(home());
        fs::create_directories(repo());
        ASSERT_EQ(git({"init", "-q"}).status, 0);
    }
    fs::path home() const { return dir_.path() / "home"; }
    // The space in the name makes these tests also cover paths that need quoting.
    fs::path repo() const { return dir_.path() / "levels repo"; }

    // git with nothing of this machine's own configuration.
    support::Outcome git(const std::vector<std::string>& args) {
        // The scratch HOME and GIT_CONFIG_NOSYSTEM keep the user's and the system's settings out,
        // so the result is the same on each machine. With no configured user, a commit needs the
        // name and address given here, and the pager must not wait for a key.
        support::Command c;
        c.argv = {"git"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = repo();
        c.env = {{"HOME", home().string()},
                 {"GIT_CONFIG_NOSYSTEM", "1"},
                 {"GIT_AUTHOR_NAME", "Designer"},
                 {"GIT_AUTHOR_EMAIL", "designer@example.org"},
                 {"GIT_COMMITTER_NAME", "Designer"},
                 {"GIT_COMMITTER_EMAIL", "designer@example.org"},
                 {"GIT_PAGER", "cat"}};
        return support::run(c);
    }
    // Runs git-setup with no folder named, so it has to find the repository from the folder it is
    // started in. HOME is the same as in git(), so both see the same configuration.
    support::Outcome setup(const fs::path& program = support::vmptool()) {
        support::Command c;
        c.argv = {program.string(), "git-setup"};
        c.dir = repo();
        c.env = {{"HOME", home().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
        return support::run(c);
    }

    support::TempDir dir_;
};

// The level's name in capitals, as a DOS disk gives it; a vmptool whose path needs quoting.
TEST_F(Git, APaintedCellIsOneChangedRowInDiffAndLog) {
    // The path holds an apostrophe and a space. git passes the configured command to a shell, so
    // without proper quoting the textconv would not start and the diffs below would fail.
    const fs::path odd = dir_.path() / "it's here" / "vmptool";
    fs::create_directories(odd.parent_path());
    fs::copy_file(support::vmptool(), odd);
    const support::Outcome s = setup(odd);
    ASSERT_EQ(s.status, 0) << s.err;

    Level level = vmptool_test::small_level();
    level.write(repo() / "CAVE2.VMP");
    // This also commits the attribute and ignore files that setup wrote, so the later diff shows
    // the level alone.
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "a level"}).status, 0);
    level.cell(7, 4) = 66;
    level.write(repo() / "CAVE2.VMP");

    const support::Outcome diff = git({"diff"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    const std::vector<std::string> changed = changed_lines(diff.out);
    // One line taken away and one added. The 20 cells of a row are split into 0-15 and 16-19, and
    // cell 7 touches just the first of these lines.
    ASSERT_EQ(changed.size(), 2u) << diff.out;
    // 20 cells a row: the painted one is in the row's first line of 16.
    EXPECT_EQ(changed[0].rfind("-row 4, cells  0-15: ", 0), 0u) << changed[0];
    EXPECT_EQ(changed[1].rfind("+row 4, cells  0-15: ", 0), 0u) << changed[1];
    // Each cell takes four columns, so 16 cells are 64. With the 20 characters of sign, row and
    // range before them the line is 84 long and fits a terminal of 90.
    EXPECT_LE(changed[1].size(), 90u) << changed[1];
    EXPECT_NE(changed[1].find("  66"), std::string::npos) << changed[1];

    ASSERT_EQ(git({"commit", "-q", "-am", "a cell painted"}).status, 0);
    const support::Outcome log = git({"log", "-p", "-1"});
    ASSERT_EQ(log.status, 0) << log.err;
    // The log must show the committed change in the same two lines as the diff before the commit.
    EXPECT_EQ(changed_lines(log.out), changed) << log.out;
}

TEST_F(Git, SetupTwiceChangesNothingTheSecondTime) {
    // setup has to end this line before adding its own, otherwise both would run together into one
    // pattern that fits neither kind of file.
    support::write_text(repo() / ".gitattributes", "*.png binary");  // no newline at its end
    const support::Outcome first = setup();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("added *.[vV][mM][pP] diff=vmp merge=vmp to "), std::string::npos) << first.out;
    for (const char* key : {"diff.vmp.textconv", "diff.vmp.binary", "merge.vmp.name", "merge.vmp.driver"})
        EXPECT_NE(first.out.find(std::string("set ") + key + " to "), std::string::npos) << key << first.out;
    const std::string attributes = support::read_text(repo() / ".gitattributes");
    const support::Outcome second = setup();
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("already has"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("is already"), std::string::npos) << second.out;
    // The second run may report what is there, but a "set " would mean it wrote configuration
    // again.
    EXPECT_EQ(second.out.find("set "), std::string::npos) << second.out;
    EXPECT_EQ(support::read_text(repo() / ".gitattributes"),
              "*.png binary\n*.[vV][mM][pP] diff=vmp merge=vmp\n");
    EXPECT_EQ(support::read_text(repo() / ".gitattributes"), attributes);
    EXPECT_EQ(support::read_text(repo() / ".gitignore"), "backups/\nrecovery/\nsessions/\n*.tiled-session\n");
    for (const char* key : {"diff.vmp.textconv", "diff.vmp.binary", "merge.vmp.name", "merge.vmp.driver"}) {
        // --get-all prints one line for each value stored, so a key added a second time would show
        // up as two lines.
        const support::Outcome value = git({"config", "--get-all", key});
        EXPECT_EQ(lines_of(value.out).size(), 1u) << key << value.out;
    }
    // False tells git to treat levels as text in spite of their bytes. The test of --stat further
    // down depends on this to get figures instead of "Bin".
    EXPECT_EQ(git({"config", "diff.vmp.binary"}).out, "false\n");

    // From a folder inside, and named as DIR from outside, it is the same repository.
    fs::create_directories(repo() / "sub");
    // No folder to start in is given here; the repository is found from the argument alone. sub is
    // not its root, so the existing files at the root must be recognised and none written in sub.
    support::Command c;
    c.argv = {support::vmptool().string(), "git-setup", (repo() / "sub").string()};
    c.env = {{"HOME", home().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
    const support::Outcome inside = support::run(c);
    EXPECT_EQ(inside.status, 0) << inside.err;
    EXPECT_FALSE(fs::exists(repo() / "sub/.gitattributes"));
    EXPECT_NE(inside.out.find("already has"), std::string::npos) << inside.out;
}

TEST_F(Git, SetupOutsideARepositorySaysSo) {
    support::Command c;
    c.argv = {support::vmptool().string(), "git-setup", home().string()};
    // git looks for a repository in the parent folders too. The ceiling stops it at the scratch
    // folder, so a working tree that happens to hold the temporary folder is not found.
    c.env = {{"HOME", home().string()},
             {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_CEILING_DIRECTORIES", dir_.path().string()}};
    const support::Outcome o = support::run(c);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("is not in a git working tree"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(home() / ".gitattributes"));
}

TEST(TextConv, HeaderLinesThenOneLineARowAndAFileThatIsNoLevelInHex) {
    support::TempDir dir;
    // Three cells are fewer than 16, so the rows are printed whole, without a range of cells. Each
    // number is set to four columns, so 130 stands under the 0 above it.
    Level level(3, 2, 3);
    level.cell(0, 0) = 5;
    level.cell(2, 1) = 130;
    level.h.vald_fiende[3] = 1;
    level.enemy(0, 4, 1, 2);
    level.h.antalfiender = 1;
    level.h.startx = 7;
    level.write(dir.path() / "tiny.vmp");
    const support::Outcome o = support::run_vmptool(dir.path(), {"textconv", "tiny.vmp"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "Veldrune level\n"
              "size: 3 x 2 cells\n"
              "tileset: 3 (Cave)\n"
              "hero start: (7, 0)\n"
              "chosen_enemy_kinds: Fishman\n"
              "enemy_count: 1\n"
              "enemy slot 0: Fishman at (1, 2)\n"
              "item_count: 0\n"
              "row 0:   5   0   0\n"
              "row 1:   0   0 130\n");

    // Five bytes leave 670 of the 675-byte header missing. The width starts at offset 4, where the
    // letter o has the value 111, and the height reads as 0: hence 111 x 0 cells.
    support::write_text(dir.path() / "notes.vmp", "hello");
    const support::Outcome bad = support::run_vmptool(dir.path(), {"textconv", "notes.vmp"});
    EXPECT_EQ(bad.status, 0) << bad.err;
    EXPECT_EQ(
        bad.out,
        "not a level: 5 bytes (fingerprint a430d84680aabd0b): offset 5 (header): the file ends 670 bytes "
        "short of the 675-byte header; offset 4 (width, height): 111 x 0 cells. Not possible: width and "
        "height start at 1\n");
}

// Whatever a .vmp file is, textconv says it in one line with status 0, so git goes on.
TEST(TextConv, AnyFileThatIsNoLevelIsOneLineAndStatusZero) {
    support::TempDir dir;
    support::write_text(dir.path() / "empty.vmp", "");
    // One byte more than the largest level. The message must be about the size and not about what
    // the bytes would mean as a header.
    support::write_bytes(dir.path() / "big.vmp", std::vector<unsigned char>(33443, 1));
    fs::create_directories(dir.path() / "folder.vmp");
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"empty.vmp", "not a level: an empty file\n"},
        {"big.vmp", "not a level: 33443 bytes, more than a level's 33442 (fingerprint "},
        {"missing.vmp", "not a level: missing.vmp "},
        {"folder.vmp", "not a level: folder.vmp "},
    };
    for (const auto& c : cases) {
        const support::Outcome o = support::run_vmptool(dir.path(), {"textconv", c.file});
        EXPECT_EQ(o.status, 0) << c.file << o.err;
        // Just the start is compared, because a fingerprint or the system's own wording of the
        // error may follow it.
        EXPECT_EQ(o.out.rfind(c.said, 0), 0u) << c.file << ": " << o.out;
        EXPECT_EQ(lines_of(o.out).size(), 1u) << c.file << ": " << o.out;
    }
    // A level of 33442 bytes, the most there is, is a level; wide rows are cut at 16 cells.
    Level widest(2340, 14, 1);
    // The last cell of the last row, so its value has to come out at the very end of the text.
    widest.cell(2339, 13) = 7;
    widest.write(dir.path() / "widest.vmp");
    const support::Outcome o = support::run_vmptool(dir.path(), {"textconv", "widest.vmp"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> text = lines_of(o.out);
    // 2340 cells are 146 lines of 16 and one of 4, which is cells 2336 to 2339. That makes 147
    // lines a row and 14 x 147 = 2058 lines beginning with "row".
    EXPECT_EQ(text.back(), "row 13, cells 2336-2339:   0   0   0   7");
    EXPECT_EQ(
        std::count_if(text.begin(), text.end(), [](const std::string& l) { return l.rfind("row", 0) == 0; }),
        14 * 147);
}

// A commit holding a file that is no level next to a level: git log -p shows both and goes on.
TEST_F(Git, AFileThatIsNoLevelBesideALevelInDiffAndLog) {
    ASSERT_EQ(setup().status, 0);
    support::write_text(repo() / "notes.vmp", "a note, not a level");
    Level level = vmptool_test::small_level();
    level.write(repo() / "hall.vmp");
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "a level and a note"}).status, 0);
    // The note becomes an empty file, which is still no level, so its one line is replaced by
    // another. The level changes in the same commit, and its diff must come out as well.
    support::write_text(repo() / "notes.vmp", "");
    level.cell(1, 1) = 3;
    level.write(repo() / "hall.vmp");
    ASSERT_EQ(git({"commit", "-q", "-am", "both changed"}).status, 0);
    // Both commits are shown, the first one too, where the whole level appears as added lines.
    const support::Outcome log = git({"log", "-p"});
    ASSERT_EQ(log.status, 0) << log.err;
    const std::vector<std::string> changed = changed_lines(log.out);
    auto has = [&](const std::string& line) {
        return std::find(changed.begin(), changed.end(), line) != changed.end();
    };
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const std::string& l) {
        return l.rfind("-not a level: 19 bytes (fingerprint ", 0) == 0;
    })) << log.out;
    EXPECT_TRUE(has("+not a level: an empty file")) << log.out;
    // Cell 1 now holds the painted 3, while its neighbours keep the 20 and 22 that small_level
    // gave them.
    EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), [](const std::string& l) {
        return l.rfind("+row 1, cells  0-15:  20   3  22", 0) == 0;
    })) << log.out;
    EXPECT_NE(log.out.find("+Veldrune level"), std::string::npos) << log.out;

    // --stat gives figures for both, not "Bin".
    const support::Outcome stat = git({"log", "--stat", "-1"});
    ASSERT_EQ(stat.status, 0) << stat.err;
    EXPECT_EQ(stat.out.find("Bin "), std::string::npos) << stat.out;
    // One line out and one in make "2 +-". The name is padded by a space because notes.vmp, in the
    // same table, is one letter longer.
    EXPECT_NE(stat.out.find(" hall.vmp  | 2 +-\n"), std::string::npos) << "one cell painted" << stat.out;
}

// Two designers paint two parts of one level on two branches: git merges them through
// git-setup's driver; painting one cell differently is a conflict, reported as such, with our
// side in the file.
TEST_F(Git, MergeOfTwoBranchesCleanAndConflicting) {
    ASSERT_EQ(setup().status, 0);
    fs::create_directories(repo() / "levels");
    const fs::path file = repo() / "levels" / "big hall.vmp";
    const Level base = vmptool_test::small_level();
    base.write(file);
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "the hall"}).status, 0);
    // Both branches start at the same commit, so the level in it is the common ancestor git hands
    // to the merge driver.
    ASSERT_EQ(git({"branch", "left"}).status, 0);
    ASSERT_EQ(git({"branch", "right"}).status, 0);

    // Takes the level by value, so the edit is made to a copy and the caller's level stays as it
    // was. It leaves the branch checked out, and returns what was written there.
    auto commit_on = [&](const char* branch, const std::function<void(Level&)>& edit, Level from) {
        EXPECT_EQ(git({"checkout", "-q", branch}).status, 0);
        edit(from);
        from.write(file);
        EXPECT_EQ(git({"commit", "-q", "-am", std::string("painted on ") + branch}).status, 0);
        return from;
    };
    commit_on(
        "right", [](Level& l) { l.cell(18, 8) = 7, l.h.fiender[1].xkord = 160; }, base);
    // left is committed last and so stays checked out: it is "ours" in the merges below.
    commit_on(
        "left", [](Level& l) { l.cell(1, 1) = 5, l.h.startx = 42; }, base);
    const support::Outcome clean = git({"merge", "--no-edit", "right"});
    ASSERT_EQ(clean.status, 0) << clean.out << clean.err;
    Level both = base;
    // The merged level is the base with the two changes of each side, compared byte for byte.
    both.cell(18, 8) = 7, both.h.fiender[1].xkord = 160, both.cell(1, 1) = 5, both.h.startx = 42;
    EXPECT_EQ(support::read_bytes(file), both.bytes());

    // The same cell painted differently.
    const Level merged = both;
    // other starts from right's tip, which left has already merged, so that commit is the ancestor
    // of the next merge. The level written on other holds left's earlier changes as well. Both
    // sides made those alike, so cell 2 of row 2 is the one place where they disagree.
    ASSERT_EQ(git({"branch", "other", "right"}).status, 0);
    commit_on(
        "other", [](Level& l) { l.cell(2, 2) = 60; }, merged);
    ASSERT_EQ(git({"checkout", "-q", "left"}).status, 0);
    // Cell 0 of row 9 is changed on this side alone. It must still be in the file after the
    // conflict, which shows that our level is kept whole.
    const Level ours = commit_on(
        "left", [](Level& l) { l.cell(2, 2) = 70, l.cell(0, 9) = 1; }, merged);
    const support::Outcome conflict = git({"merge", "--no-edit", "other"});
    EXPECT_EQ(conflict.status, 1) << conflict.out << conflict.err;
    const std::string said = conflict.out + conflict.err;
    EXPECT_NE(said.find("levels/big hall.vmp: conflict: cell 2, row 2: 70 (ours), 60 (theirs)"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("CONFLICT"), std::string::npos) << said;
    EXPECT_EQ(support::read_bytes(file), ours.bytes());
    // UU is git's sign for a file changed on both sides and not yet resolved. The porcelain form
    // puts quotes round the path because of its space.
    EXPECT_EQ(git({"status", "--porcelain"}).out, "UU \"levels/big hall.vmp\"\n");
}

TEST_F(Git, SetupRefusesALinkAtItsFiles) {
    for (const char* name : {".gitattributes", ".gitignore"}) {
        SCOPED_TRACE(name);
        support::write_text(dir_.path() / "elsewhere", "kept\n");
        fs::create_symlink(dir_.path() / "elsewhere", repo() / name);
        const support::Outcome o = setup();
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(std::string(name) + " is a symbolic link"), std::string::npos) << o.err;
        // The link must not be written through: the file it points to keeps its text, and the link
        // itself is not replaced by a plain file.
        EXPECT_EQ(support::read_text(dir_.path() / "elsewhere"), "kept\n");
        EXPECT_TRUE(fs::is_symlink(repo() / name));
        // The link is taken away so that the next round meets one at .gitignore alone.
        fs::remove(repo() / name);
    }
}

// A working tree whose name ends in a newline is that tree, not the folder without it.
TEST_F(Git, SetupInATreeWhoseNameEndsInANewline) {
    const fs::path odd = dir_.path() / "levels\n";
    fs::create_directories(odd);
    // With this folder in place, a name that lost its newline would lead to a real folder and
    // files would quietly be written there, which the check below would find.
    fs::create_directories(dir_.path() / "levels");  // where a stripped name would point
    support::Command init;
    init.argv = {"git", "init", "-q", odd.string()};
    init.env = {{"HOME", home().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
    ASSERT_EQ(support::run(init).status, 0);
    support::Command c;
    c.argv = {support::vmptool().string(), "git-setup"};
    c.dir = odd;
    c.env = init.env;
    const support::Outcome o = support::run(c);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(odd / ".gitattributes"));
    EXPECT_FALSE(fs::exists(dir_.path() / "levels" / ".gitattributes"));
    // The message shows the newline as a backslash and an n, so the path stays on one line.
    EXPECT_NE(o.out.find("levels\\n/.gitattributes"), std::string::npos) << o.out;
}

// vmptool by its bare name when the shell's PATH finds this very program, else by its path; a
// relative folder on PATH does not count, since git runs it from elsewhere.
TEST_F(Git, SetupNamesVmptoolBareOnlyWhenPathFindsThisOne) {
    const fs::path bin = dir_.path() / "bin", other = dir_.path() / "other";
    fs::create_directories(bin);
    fs::create_directories(other);
    // The two copies have the same bytes. What counts is which file PATH leads to, not what it
    // holds.
    fs::copy_file(support::vmptool(), bin / "vmptool");
    fs::copy_file(support::vmptool(), other / "vmptool");
    const std::string system = "/usr/local/bin:/usr/bin:/bin";
    // With other before bin, the shell would start the other copy, so the bare name is not used
    // although bin is on PATH as well. The system folders are there so that git itself is found.
    const struct {
        std::string path;
        bool bare;
    } cases[] = {
        {bin.string() + ":" + system, true},
        {other.string() + ":" + bin.string() + ":" + system, false},
        {system, false},
        {"bin:" + system, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        support::Command run;
        run.argv = {(bin / "vmptool").string(), "git-setup"};
        run.dir = repo();
        // From here the relative "bin" on PATH does lead to the running program. Even so it must
        // not count, because git would look for it from the repository.
        if (c.path.rfind("bin:", 0) == 0) run.dir = dir_.path();
        run.argv.push_back(repo().string());
        run.env = {{"HOME", home().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}, {"PATH", c.path}};
        const support::Outcome o = support::run(run);
        ASSERT_EQ(o.status, 0) << o.err;
        // The cases share one repository, so where the command differs from the one before, setup
        // has to replace the value stored by the earlier run.
        const std::string textconv = git({"config", "diff.vmp.textconv"}).out;
        const std::string driver = git({"config", "merge.vmp.driver"}).out;
        if (c.bare) {
            EXPECT_EQ(textconv, "vmptool textconv\n");
            EXPECT_EQ(driver, "vmptool merge %O %A %B --name %P\n");
        } else {
            EXPECT_EQ(textconv, "'" + (bin / "vmptool").string() + "' textconv\n");
            // git fills in the ancestor, our file, their file and the level's path for %O, %A, %B
            // and %P. They must reach the configuration unexpanded, outside the quotes round the
            // program.
            EXPECT_EQ(driver, "'" + (bin / "vmptool").string() + "' merge %O %A %B --name %P\n");
        }
    }
}

// A repository set up by an earlier vmptool: its attribute line becomes the whole one.
TEST_F(Git, SetupMakesAnEarlierAttributeLineTheWholeOne) {
    // The rest of the file, its line ends too, stays as it was.
    support::write_text(repo() / ".gitattributes",
                        "*.txt text  \r\n*.[vV][mM][pP] diff=vmp\r\n*.png binary\r\n");
    // One of setup's four lines is already here, and must not be added a second time.
    support::write_text(repo() / ".gitignore", "build/\nrecovery/\n");
    const support::Outcome o = setup();
    ASSERT_EQ(o.status, 0) << o.err;
    // The level's line is completed where it stands, between the other two. The spaces after
    // "text" and the \r\n line ends are kept as they were.
    EXPECT_EQ(support::read_text(repo() / ".gitattributes"),
              "*.txt text  \r\n*.[vV][mM][pP] diff=vmp merge=vmp\r\n*.png binary\r\n");
    // The three missing lines are added at the end in setup's own order, and recovery/ stays where
    // it was.
    EXPECT_EQ(support::read_text(repo() / ".gitignore"),
              "build/\nrecovery/\nbackups/\nsessions/\n*.tiled-session\n");
    EXPECT_NE(o.out.find("changed *.[vV][mM][pP] diff=vmp to *.[vV][mM][pP] diff=vmp merge=vmp"),
              std::string::npos)
        << o.out;
}

}  // namespace
