// The start-up menu, driven as a designer would, on the headless editor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace support;

namespace {

// Text of a console row from column `col` (1-based) on.
std::string at(const std::string& dump, int row, int col) {
    // The length test keeps substr from throwing when the row ends before `col`; such a row counts
    // as blank and gives "". The text runs to the end of the row, so an equality check also fails
    // on anything left over after the expected words.
    std::string line = console_row(dump, row);
    return line.size() >= size_t(col) ? line.substr(col - 1) : "";
}

}  // namespace

// 4, q, Esc and Up are all sent before the dump. Had one of them been taken, the menu would no
// longer be on the screen, and the final 3 would not end the run with status 0.
TEST(MenuScenario, MainMenuTakesOnlyItsThreeKeys) {
    TempDir dir;
    auto r = run_editor(dir, "type 4q\nkey Esc\nkey Up\ndump console menu.txt\ntype 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string menu = read_text(dir / "menu.txt");
    // With 29 blanks in front the title starts in column 30, and the line below it, with 32, in
    // column 33.
    EXPECT_EQ(console_row(menu, 10), std::string(29, ' ') + "Veldrune");
    EXPECT_EQ(console_row(menu, 11), std::string(32, ' ') + "Mapeditor");
    EXPECT_EQ(at(menu, 13, 32), "1: New map");
    EXPECT_EQ(at(menu, 14, 32), "2: Load map");
    EXPECT_EQ(at(menu, 15, 32), "3: Quit");
}

// The first set of answers is refused with n, which leads straight back to the tilesheme question
// and not to the main menu, so the second set starts with its tilesheme, 3. The folder holds no
// game files, yet the run ends with the mouse message: the mouse is looked for before any missing
// file is reported.
TEST(MenuScenario, NewLevelStartsAgainOnNoAndListsTheChosenKinds) {
    TempDir dir;
    auto r = run_editor(dir,
                        "type 1\ntype 1\ntype 20\nkey Enter\ntype 15\nkey Enter\ntype lev1\nkey Enter\n"
                        "dump console summary1.txt\n"
                        "type n\ndump console again.txt\n"
                        "type 3\ntype 60\nkey Enter\ntype 40\nkey Enter\ntype lev2\nkey Enter\n"
                        "dump console summary2.txt\n"
                        "type y\ntype 3\nkey Enter\ntype 1\nkey Enter\ntype 3\nkey Enter\n"
                        "dump console enemies.txt\n"
                        "nomouse\ntype 0\nkey Enter\n"
                        "dump console error.txt\nkey x\n");
    EXPECT_EQ(r.status, 1) << r.err;
    std::string s1 = read_text(dir / "summary1.txt");
    EXPECT_EQ(at(s1, 13, 32), "Tilesheme: 1");
    EXPECT_EQ(at(s1, 14, 32), "Mapwidth: 20  Mapheight: 15");
    EXPECT_EQ(at(s1, 15, 32), "Mapname: lev1.vmp");
    EXPECT_EQ(at(s1, 16, 32), "Is this correct?(y/n)");

    std::string again = read_text(dir / "again.txt");
    EXPECT_EQ(at(again, 13, 29), "Choose tilesheme:");
    EXPECT_EQ(at(again, 14, 32), "1: Wood");
    EXPECT_EQ(at(again, 16, 32), "3: Cave");

    std::string s2 = read_text(dir / "summary2.txt");
    EXPECT_EQ(at(s2, 13, 32), "Tilesheme: 3");
    EXPECT_EQ(at(s2, 14, 32), "Mapwidth: 60  Mapheight: 40");
    EXPECT_EQ(at(s2, 15, 32), "Mapname: lev2.vmp");

    std::string enemies = read_text(dir / "enemies.txt");
    EXPECT_EQ(at(enemies, 4, 30), "------SELECT ENEMYS------");
    EXPECT_EQ(at(enemies, 6, 30), "1: Zombie     2: Bat");
    EXPECT_EQ(at(enemies, 9, 30), "7: Boss1");
    // The kinds were entered as 3, 1, 3. The list shows them in order of number, and the repeated
    // one once.
    EXPECT_EQ(at(enemies, 18, 30), "valda: 1 3");
    EXPECT_EQ(at(enemies, 19, 30), "memory taken: 88640");

    // No mouse: start-up ends with the driver message after one key.
    std::string error = read_text(dir / "error.txt");
    EXPECT_EQ(console_row(error, 1), "");
    EXPECT_EQ(console_row(error, 2), "Mouse driver not found!");
    EXPECT_EQ(console_row(error, 3), " Push any key to exit...");
    EXPECT_NE(r.err.find("Mouse driver not found!"), std::string::npos);
}

// The two dumps separate the cases: -5 alone must leave both the list and the sum untouched, and
// only then are numbers entered that the menu does not offer.
TEST(MenuScenario, EnemySelectionIgnoresNegativeAndCountsRepeats) {
    TempDir dir;
    auto r = run_editor(dir,
                        "type 1\ntype 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype a\nkey Enter\ntype y\n"
                        "type -5\nkey Enter\ndump console negative.txt\n"
                        "type 22\nkey Enter\ntype 8\nkey Enter\ndump console others.txt\n");
    EXPECT_EQ(r.status, 2);  // the script ends inside the selection
    std::string negative = read_text(dir / "negative.txt");
    EXPECT_EQ(at(negative, 18, 30), "valda:");
    EXPECT_EQ(at(negative, 19, 30), "memory taken: 0");
    // 22 sets nothing and adds 0; 8 sets flag 7 and adds 0.
    std::string others = read_text(dir / "others.txt");
    EXPECT_EQ(at(others, 18, 30), "valda: 8");
    EXPECT_EQ(at(others, 19, 30), "memory taken: 0");
}

// For every size the summary still appears, but y and Y do nothing and only n leads on, back to
// the tilesheme. A width of 2341 is one above the limit of 2340, while 200 by 200 is refused
// although its width is far below it.
TEST(MenuScenario, SizeOutsideTheLimitsIsShownAndOnlyNoIsTaken) {
    struct Case {
        const char* width;
        const char* height;
    };
    for (Case c : {Case{"200", "200"}, Case{"0", "5"}, Case{"2341", "1"}, Case{"-3", "4"}}) {
        TempDir dir;
        std::string script = std::string("type 1\ntype 1\ntype ") + c.width + "\nkey Enter\ntype " +
                             c.height +
                             "\nkey Enter\ntype big\nkey Enter\ntype yY\ndump console summary.txt\n"
                             "type n\ndump console again.txt\n";
        auto r = run_editor(dir, script);
        EXPECT_EQ(r.status, 2);
        std::string summary = read_text(dir / "summary.txt");
        EXPECT_EQ(at(summary, 16, 32), "Is this correct?(y/n)") << c.width << "x" << c.height;
        // rfind with position 0 only tests whether the row begins with these words, so whatever
        // follows them is left open.
        EXPECT_EQ(at(summary, 18, 32).rfind("Not possible", 0), 0u) << c.width << "x" << c.height;
        std::string again = read_text(dir / "again.txt");
        EXPECT_EQ(at(again, 13, 29), "Choose tilesheme:");
        // The refusal stood on this row, so it must be cleared when the questions start again.
        EXPECT_EQ(at(again, 18, 32), "");
    }
}

// Of the 11 characters typed, 7 stay and ".vmp" adds 4, so the finished name is 11 characters long
// again.
TEST(MenuScenario, NamesLongerThanTheBufferAreCut) {
    TempDir dir;
    auto r =
        run_editor(dir,
                   "type 1\ntype 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype abcdefghijk\nkey Enter\n"
                   "dump console summary.txt\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(at(read_text(dir / "summary.txt"), 15, 32), "Mapname: abcdefg.vmp");
}

// The name stays on its row with the message below it until a key is pressed. After that the menu
// is back with the message cleared, and 3 ends the run normally.
TEST(MenuScenario, LoadingAMissingNameShowsTheMessageAndComesBack) {
    TempDir dir;
    auto r = run_editor(dir,
                        "type 2\ndump console ask.txt\ntype nothere.vmp\nkey Enter\ndump console failed.txt\n"
                        "key x\ndump console back.txt\ntype 3\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(at(read_text(dir / "ask.txt"), 13, 32), "Enter mapname:");
    std::string failed = read_text(dir / "failed.txt");
    EXPECT_EQ(at(failed, 14, 32), "nothere.vmp");
    EXPECT_EQ(at(failed, 17, 32), "Could not load map!");
    std::string back = read_text(dir / "back.txt");
    EXPECT_EQ(at(back, 13, 32), "1: New map");
    EXPECT_EQ(at(back, 17, 32), "");
}

TEST(MenuScenario, LoadingAnExistingLevelGoesOnToStartUp) {
    TempDir dir;
    // The size has to agree with the dimensions in the header: width 22 at byte 4 and height 11 at
    // byte 6 make 242 cells, 917 bytes in all. Both values fit in their low byte, so the high
    // bytes stay 0.
    std::vector<char> level(675 + 22 * 11, 0);
    level[4] = 22;
    level[6] = 11;
    level[12] = 1;
    std::ofstream(dir / "LEVEL.VMP", std::ios::binary).write(level.data(), std::streamsize(level.size()));
    // Found whatever the case; start-up then stops at the missing mouse.
    auto r = run_editor(dir, "nomouse\ntype 2\ntype level.vmp\nkey Enter\nkey x\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Mouse driver not found!"), std::string::npos);
}

// One run goes through all the refusals in turn, each with its own dump and a key to get back to
// the menu. The game sits in a subfolder so that there is a real place outside it; the dumps are
// written there too and add nothing to the game folder.
TEST(MenuScenario, ARefusedLoadSaysWhyOnTheRowBelow) {
    TempDir dir;
    std::filesystem::create_directory(dir / "game");
    std::ofstream(dir / "game/twelve.vmp") << "hello world\n";
    std::vector<char> wide(675 + 10, 0);
    // 3000 is 11 * 256 + 184, stored low byte first. The file has only 10 bytes of cells, far too
    // few for that width, yet the reason expected is the width and not the size.
    wide[4] = char(3000 & 0xFF), wide[5] = char(3000 >> 8), wide[6] = 1, wide[12] = 1;
    std::ofstream(dir / "game/wide.vmp", std::ios::binary).write(wide.data(), std::streamsize(wide.size()));
    std::filesystem::create_directory(dir / "game/graphics");
    // Nobody writes to this pipe, so an ordinary open for reading would wait for ever. The editor
    // has to see what kind of file it is before opening it.
    ASSERT_EQ(mkfifo((dir / "game/pipe.vmp").c_str(), 0644), 0);
    std::ofstream(dir / "outside.vmp") << std::string(675 + 1, '\1');
    struct Case {
        const char* name;
        const char* why;
    } cases[] = {
        {"nothere", "no such file"},
        {"twelve.vmp", "not a level: 12 bytes"},
        {"wide.vmp", "width 3000 is above 2340"},
        {"graphics", "a folder"},
        {"pipe.vmp", "not a regular file"},
        {"..\\outside", "outside the game folder"},
        {"\\", "outside the game folder"},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i)
        script += std::string("type 2\ntype ") + cases[i].name + "\nkey Enter\ndump console ../failed" +
                  std::to_string(i) + ".txt\nkey x\n";
    script += "dump console ../back.txt\ntype 3\n";
    const Outcome r = run(editor_command(dir / "game", script));
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string failed = read_text(dir / ("failed" + std::to_string(i) + ".txt"));
        EXPECT_EQ(at(failed, 17, 32), "Could not load map!") << cases[i].name;
        EXPECT_EQ(at(failed, 18, 32), cases[i].why) << cases[i].name;
    }
    // The reason for the last refusal must not stay behind under the menu.
    EXPECT_EQ(at(read_text(dir / "back.txt"), 18, 32), "");
}

// Typing x and erasing it makes Enter confirm an empty name, so the name from the failed load is
// used. The second round, after n, shows that ".vmp" is not added again to a name that already has
// it.
TEST(MenuScenario, ANewLevelsNameAlwaysEndsInVmp) {
    // The load leaves its name in force; the new level, given no name, takes it with ".vmp".
    TempDir dir;
    auto r = run_editor(
        dir,
        "type 2\ntype nothere\nkey Enter\nkey x\n"
        "type 1\ntype 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype x\nkey Backspace\nkey Enter\n"
        "dump console summary.txt\n"
        "type n\ntype 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype x\nkey Backspace\nkey Enter\n"
        "dump console again.txt\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(at(read_text(dir / "summary.txt"), 15, 32), "Mapname: nothere.vmp");
    EXPECT_EQ(at(read_text(dir / "again.txt"), 15, 32), "Mapname: nothere.vmp");

    // A name of 11 characters keeps its first 7.
    TempDir longer;
    r = run_editor(
        longer,
        "type 2\ntype abcdefghijk\nkey Enter\nkey x\n"
        "type 1\ntype 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype x\nkey Backspace\nkey Enter\n"
        "dump console summary.txt\n");
    EXPECT_EQ(at(read_text(longer / "summary.txt"), 15, 32), "Mapname: abcdefg.vmp");
}

// The notice goes by the file's existence and not its contents, since "a level" is no valid level
// file. It shows the name as found on disk, FOREST.VMP for a typed forest, but writes the folder
// with a backslash. A name with no file leaves the row blank.
TEST(MenuScenario, TheSummarySaysWhenSavingReplacesAFile) {
    TempDir dir;
    std::ofstream(dir / "FOREST.VMP") << "a level";
    std::filesystem::create_directory(dir / "lv");
    std::ofstream(dir / "lv/cave.vmp") << "a level";
    // The first answer here is the tilesheme, not the menu choice. The n after each summary
    // returns to that question, so "New map" is chosen only once, at the start of the script.
    auto named = [](const std::string& name) {
        return "type 1\ntype 10\nkey Enter\ntype 10\nkey Enter\ntype " + name + "\nkey Enter\n";
    };
    auto r = run_editor(dir, "type 1\n" + named("forest") + "dump console forest.txt\ntype n\n" +
                                 named("lv\\cave") + "dump console cave.txt\ntype n\n" + named("fresh") +
                                 "dump console fresh.txt\n");
    // The script runs out at the third summary, before any y, so no level is made and the files
    // put here are never replaced.
    EXPECT_EQ(r.status, 2);
    const std::string forest = read_text(dir / "forest.txt");
    EXPECT_EQ(at(forest, 15, 32), "Mapname: forest.vmp");
    EXPECT_EQ(at(forest, 16, 32), "Is this correct?(y/n)");
    EXPECT_EQ(at(forest, 17, 32), "(saving replaces the existing FOREST.VMP)");
    EXPECT_EQ(at(read_text(dir / "cave.txt"), 17, 32), "(saving replaces the existing lv\\cave.vmp)");
    EXPECT_EQ(at(read_text(dir / "fresh.txt"), 17, 32), "");
}
