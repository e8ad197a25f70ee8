// Levels in a real git repository: textconv through git diff and git log -p, and git-setup.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/vmptool/vmptool_fixture.h"

namespace {

namespace fs = std::filesystem;
using vmptool_test::Level;

// Splits text at newlines. A last line without a newline still counts, because the search result
// is capped at the text's size, and a final newline adds no empty line: "a\n\nb\n" gives "a", ""
// and "b", and empty text gives nothing.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The lines a diff takes away and adds, without its file headers.
std::vector<std::string> changed_lines(const std::string& diff) {
    std::vector<std::string> changed;
    // The calls to rfind with position 0 test for a prefix and drop the file headers. Lines of a
    // level's text start with a word, so a changed one never looks like a header. For an empty
    // line, line[0] is the terminating null character, which matches neither sign.
    for (const std::string& line : lines_of(diff))
        if ((line[0] == '-' || line[0] == '+') && line.rfind("---", 0) != 0 && line.rfind("+++", 0) != 0)
            changed.push_back(line);
    return changed;
}

// Gives each test a fresh repository and, beside it, an empty home folder. Both git and vmptool
// run with that home and without the system's configuration, so the settings git-setup makes are
// not mixed with those of the machine, and the machine's own are not touched.
class Git : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing git is reported
        // once and plainly.
        ASSERT_TRUE(support::on_path("git")) << "the tests of levels in git need git";
        fs::create_directories(home());
        fs::create_directories(repo());
        ASSERT_EQ(git({"init", "-q"}).status, 0);
    }
    fs::path home() const { return dir_.path() / "home"; }
    // The space in the name is deliberate test matter: paths to the repository have to survive it.
    fs::path repo() const { return dir_.path() / "levels repo"; }

    // git with nothing of this machine's own configuration.
    support::Outcome git(const std::vector<std::string>& args) {
        support::Command c;
        c.argv = {"git"};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = repo();
        // With no configuration to take a name and address from, commits need the identity given
        // here. The pager is cat so that output is passed straight through.
        c.env = {{"HOME", home().string()},
                 {"GIT_CONFIG_NOSYSTEM", "1"},
                 {"GIT_AUTHOR_NAME", "Designer"},
                 {"GIT_AUTHOR_EMAIL", "designer@example.org"},
                 {"GIT_COMMITTER_NAME", "Designer"},
                 {"GIT_COMMITTER_EMAIL", "designer@example.org"},
                 {"GIT_PAGER", "cat"}};
        return support::run(c);
    }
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
    const fs::path odd = dir_.path() / "it's here" / "vmptool";
    fs::create_directories(odd.parent_path());
    fs::copy_file(support::vmptool(), odd);
    // The textconv setting now holds a path with a space and an apostrophe. Git hands that command
    // to a shell, so the diff below works only if the path was quoted properly.
    const support::Outcome s = setup(odd);
    ASSERT_EQ(s.status, 0) << s.err;

    Level level = vmptool_test::small_level();
    level.write(repo() / "CAVE2.VMP");
    // This also commits the .gitattributes that the setup wrote, so the second commit holds
    // nothing but the level and git log -1 shows only its change.
    ASSERT_EQ(git({"add", "-A"}).status, 0);
    ASSERT_EQ(git({"commit", "-q", "-m", "a level"}).status, 0);
    level.cell(7, 4) = 66;
    level.write(repo() / "CAVE2.VMP");

    const support::Outcome diff = git({"diff"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    const std::vector<std::string> changed = changed_lines(diff.out);
    // One row taken away and one added. Treated as binary, the level would give no such lines at
    // all.
    ASSERT_EQ(changed.size(), 2u) << diff.out;
    EXPECT_EQ(changed[0].rfind("-row 4: ", 0), 0u) << changed[0];
    EXPECT_EQ(changed[1].rfind("+row 4: ", 0), 0u) << changed[1];
    // Numbers are set right-aligned in four columns, so 66 is preceded by two spaces.
    EXPECT_NE(changed[1].find("  66"), std::string::npos) << changed[1];

    ASSERT_EQ(git({"commit", "-q", "-am", "a cell painted"}).status, 0);
    const support::Outcome log = git({"log", "-p", "-1"});
    ASSERT_EQ(log.status, 0) << log.err;
    EXPECT_EQ(changed_lines(log.out), changed) << log.out;
}

TEST_F(Git, SetupTwiceChangesNothingTheSecondTime) {
    // Without a newline put in first, the new pattern would run on from "binary" and spoil both
    // lines; the exact text expected below rules that out.
    support::write_text(repo() / ".gitattributes", "*.png binary");  // no newline at its end
    const support::Outcome first = setup();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("added *.[vV][mM][pP] diff=vmp to "), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("set diff.vmp.textconv to "), std::string::npos) << first.out;
    const std::string attributes = support::read_text(repo() / ".gitattributes");
    const support::Outcome second = setup();
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("already has"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("is already"), std::string::npos) << second.out;
    EXPECT_EQ(support::read_text(repo() / ".gitattributes"), "*.png binary\n*.[vV][mM][pP] diff=vmp\n");
    EXPECT_EQ(support::read_text(repo() / ".gitattributes"), attributes);
    // With --get-all git prints one line per stored value, so a second setup that added its value
    // again would give two lines.
    const support::Outcome value = git({"config", "--get-all", "diff.vmp.textconv"});
    EXPECT_EQ(lines_of(value.out).size(), 1u) << value.out;

    // From a folder inside, and named as DIR from outside, it is the same repository.
    fs::create_directories(repo() / "sub");
    support::Command c;
    c.argv = {support::vmptool().string(), "git-setup", (repo() / "sub").string()};
    c.env = {{"HOME", home().string()}, {"GIT_CONFIG_NOSYSTEM", "1"}};
    const support::Outcome inside = support::run(c);
    EXPECT_EQ(inside.status, 0) << inside.err;
    // The attributes belong at the top of the repository, whichever folder inside it was named.
    EXPECT_FALSE(fs::exists(repo() / "sub/.gitattributes"));
    EXPECT_NE(inside.out.find("already has"), std::string::npos) << inside.out;
}

TEST_F(Git, SetupOutsideARepositorySaysSo) {
    support::Command c;
    c.argv = {support::vmptool().string(), "git-setup", home().string()};
    // The home folder lies beside the repository, not in it. The ceiling stops git's search upward
    // at the temporary folder, so the result does not change if that folder itself happens to be
    // inside some working tree.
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
    // Width, height and tileset, in that order. The other fields are set one by one so that each
    // line of the expected text can be traced: flag 3 and sort 4 both mean Fishman, and the enemy
    // count is set separately from the slot.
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

    support::write_text(dir.path() / "notes.vmp", "hello");
    // The status is 0 even for a file that is no level, because git gives up on a diff when its
    // textconv command fails. The five bytes of "hello" leave 675 - 5 = 670 missing; the last one,
    // "o", is read as a width of 111, and the absent height as 0.
    const support::Outcome bad = support::run_vmptool(dir.path(), {"textconv", "notes.vmp"});
    EXPECT_EQ(bad.status, 0) << bad.err;
    EXPECT_EQ(
        bad.out,
        "Veldrune level\n"
        "not a level: offset 5 (header): the file ends 670 bytes short of the 675-byte header; offset 4 "
        "(width, height): 111 x 0 cells. Not possible: width and height start at 1\n"
        "bytes 0: 68656c6c6f\n");
}

}  // namespace
