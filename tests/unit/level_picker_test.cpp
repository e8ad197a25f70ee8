// The level picker's parts without a window: the game folder's levels, where the program is
// as its screen shows it, the keys that load a level from there, and the list's choosing.
#include "platform/level_picker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;
using pc::LevelPicker;
using pc::ProgramPlace;
using support::TempDir;

namespace {

// Keeps the order of the list, so one comparison against a vector checks both which levels were
// found and how they are sorted.
std::vector<std::string> paths_of(const std::vector<pc::LevelChoice>& levels) {
    std::vector<std::string> out;
    for (const auto& l : levels) out.push_back(l.path);
    return out;
}

// The paths run from l0.vmp to l(n-1).vmp, and path and typed name are the same, so each of these
// levels can be chosen. A test that needs one that cannot be typed overwrites an entry afterwards.
std::vector<pc::LevelChoice> numbered_levels(int n) {
    std::vector<pc::LevelChoice> levels;
    for (int i = 0; i < n; ++i) {
        const std::string name = "l" + std::to_string(i) + ".vmp";
        levels.push_back({name, name, ""});
    }
    return levels;
}

// The text console as the program leaves it: `lines` written at their (column, row), the
// cursor put at (x, y) afterwards.
struct Screen {
    struct Line {
        int col, row;
        std::string text;
    };
    std::vector<Line> lines;
    int x = 1, y = 1;
    bool graphics = false;
};

// One machine serves a whole table of screens, so everything a row may differ in is set again
// here: the text, the cursor and the graphics flag. Without the clear, a prompt left by an earlier
// row would still be read in the next.
void show(pc::Machine& m, const Screen& s) {
    m.console.clear(0x10);
    for (const auto& l : s.lines) {
        m.console.x = l.col;
        m.console.y = l.row;
        for (char c : l.text) m.console.put(c);
    }
    // The cursor goes in last because writing the text moves it; the loop above sets the column
    // once for a whole string and relies on that.
    m.console.x = s.x;
    m.console.y = s.y;
    m.vga.graphics = s.graphics;
}

}  // namespace

TEST(LevelPickerFolder, ListsLevelsOfTheFolderAndItsFoldersButNotTheEditorsOwnOrLinks) {
    TempDir dir("picker");
    for (const char* f :
         {"forest.vmp", "Caves.VMP", "notes.txt", ".hidden.vmp", "backups/caves.1.vmp", "Recovery/caves.vmp",
          "sessions/s.vmp", "deep/b.vmp", "deep/a.vmp", "deep/backups/kept.vmp", "deep/inner/c.vmp",
          ".git/x.vmp", "teammate_map.vmp", "with space.vmp"}) {
        fs::create_directories(fs::path(dir / f).parent_path());
        support::write_text(dir / f, "x");
    }
    // A folder with a level's name is no level. The two links lead back into the same folder, so
    // following them would list the levels of deep and forest.vmp a second time.
    fs::create_directory(dir / "folder.vmp");
    fs::create_directory_symlink(dir / "deep", dir / "loop");
    fs::create_symlink(dir / "forest.vmp", dir / "linked.vmp");

    const std::vector<pc::LevelChoice> levels = pc::game_levels(dir.path().string());
    // The folder's own levels come first, then those of its folders. The names backups, Recovery
    // and sessions are left out at the top only: deep/backups/kept.vmp is listed.
    EXPECT_EQ(paths_of(levels), (std::vector<std::string>{"Caves.VMP", "forest.vmp", "teammate_map.vmp",
                                                          "with space.vmp", "deep/a.vmp", "deep/b.vmp",
                                                          "deep/backups/kept.vmp", "deep/inner/c.vmp"}));
    // What the load prompt is given for each: the name, else its alias, and why not where even
    // the aliases are too long.
    EXPECT_EQ(levels[0].typed, "Caves.VMP");
    // teammate_map.vmp has 16 characters and the prompt takes 11, which its alias TEAMM~1.VMP
    // fills exactly. A name with a space gets an alias too, with the space left out, while
    // deep\a.vmp fits as it is with 10.
    EXPECT_EQ(levels[2].typed, "TEAMM~1.VMP");
    EXPECT_EQ(levels[3].typed, "WITHS~1.VMP");
    EXPECT_EQ(levels[4].typed, "deep\\a.vmp");
    EXPECT_EQ(levels[6].typed, "");  // deep\backups\kept.vmp: 21 characters
    EXPECT_NE(levels[6].why.find("11 characters"), std::string::npos) << levels[6].why;

    // In the game folder itself such a level has a name of its own for the run.
    {
        // The change of working folder lasts to the end of this block, so the checks after it run
        // from the original folder again.
        support::WorkingDir here(dir.path());
        const std::vector<pc::LevelChoice> there = pc::game_levels(".");
        ASSERT_EQ(there.size(), levels.size());
        EXPECT_EQ(there[2].typed, "TEAMM~1.VMP");
        EXPECT_FALSE(there[6].typed.empty());
        EXPECT_LE(there[6].typed.size(), 11u) << there[6].typed;
        // Listing the folder again must not hand out a fresh name, or one taken from an earlier
        // list would no longer agree with the list on show.
        EXPECT_EQ(there[6].typed, pc::game_levels(".")[6].typed) << "the same name each time";
    }

    // The second argument bounds the list: three of the eight levels here. A folder that does not
    // exist gives an empty list, not an error.
    EXPECT_EQ(pc::game_levels(dir.path().string(), 3).size(), 3u);
    EXPECT_TRUE(pc::game_levels((dir.path() / "none").string()).empty());
}

TEST(LevelPickerPlace, ReadsTheMenuAndTheLoadPromptFromTheScreenAndTypesWhatLoadsALevel) {
    pc::Machine m;
    const std::vector<Screen::Line> menu = {{30, 10, "Veldrune"},
                                            {33, 11, "Mapeditor"},
                                            {32, 13, "1: New map"},
                                            {32, 14, "2: Load map"},
                                            {32, 15, "3: Quit"}};
    const std::vector<Screen::Line> prompt = {
        {30, 10, "Veldrune"}, {32, 13, "Enter mapname:"}, {32, 14, "ca"}};
    struct Row {
        const char* what;
        Screen screen;
        ProgramPlace place;
        std::vector<int> keys;  // for "deep\a.vmp"
    };
    const std::vector<int> name = {'d', 'e', 'e', 'p', '\\', 'a', '.', 'v', 'm', 'p'};
    // Takes the head by value, since it is extended in place: the keys that come first, then the
    // name, then Enter (13).
    auto with = [](std::vector<int> head, const std::vector<int>& body) {
        head.insert(head.end(), body.begin(), body.end());
        head.push_back(13);
        return head;
    };
    // The menu needs '2' before the name; the prompt needs one backspace (8) for each character
    // already there. With "ca" typed from column 32 the cursor stands at 34, so two are sent.
    // After a refused load the prompt's text is still on the screen, but the cursor is at column
    // 51 of row 17, behind the message, so this is not a place to type. The menu's text counts for
    // nothing in graphics mode.
    const std::vector<Row> rows = {
        {"the menu", {menu, 1, 25}, ProgramPlace::menu, with({'2'}, name)},
        {"the prompt, nothing typed",
         {{{32, 13, "Enter mapname:"}}, 32, 14},
         ProgramPlace::load_prompt,
         with({}, name)},
        {"the prompt, two typed", {prompt, 34, 14}, ProgramPlace::load_prompt, with({8, 8}, name)},
        {"a refused load",
         {{{32, 13, "Enter mapname:"}, {32, 17, "Could not load map!"}}, 51, 17},
         ProgramPlace::elsewhere,
         {}},
        {"the new-level dialogue", {{{29, 13, "Choose mapwidth:"}}, 32, 14}, ProgramPlace::elsewhere, {}},
        {"graphics without a level", {menu, 1, 1, true}, ProgramPlace::elsewhere, {}},
    };
    for (const Row& row : rows) {
        show(m, row.screen);
        const ProgramPlace place = pc::program_place(m, nullptr);
        EXPECT_EQ(place, row.place) << row.what;
        EXPECT_EQ(pc::keys_to_load(place, m, "deep\\a.vmp"), row.keys) << row.what;
    }
    show(m, {menu, 1, 25});
    // Without a name not even the '2' is sent, which would leave the program waiting at its
    // prompt.
    EXPECT_TRUE(pc::keys_to_load(ProgramPlace::menu, m, "").empty()) << "a level that cannot be typed";
}

TEST(LevelPickerList, KeysMoveTheMarkAndScrollEnterChoosesOnlyWhatCanBeTyped) {
    constexpr int R = LevelPicker::kRows;
    using K = LevelPicker::Key;
    struct Row {
        std::vector<K> keys;
        int marked, top;
    };
    // The list has 40 levels and shows R of them. Page down goes to the last row in view, R - 1,
    // without scrolling; one more step down scrolls by one. From the end, where the top is 40 - R,
    // page up lands on 39 - (R - 1), the same number, so the mark reaches the top row and the list
    // stays put.
    const std::vector<Row> rows = {
        {{K::up}, 0, 0},
        {{K::down, K::down}, 2, 0},
        {{K::page_down}, R - 1, 0},
        {{K::page_down, K::down}, R, 1},
        {{K::end}, 39, 40 - R},
        {{K::end, K::down}, 39, 40 - R},
        {{K::end, K::page_up}, 39 - (R - 1), 40 - R},
        {{K::end, K::home}, 0, 0},
    };
    for (const Row& row : rows) {
        LevelPicker p;
        p.open(numbered_levels(40));
        for (K k : row.keys) p.key(k);
        EXPECT_EQ(p.marked(), row.marked);
        EXPECT_EQ(p.top(), row.top);
        EXPECT_TRUE(p.shown());
    }

    LevelPicker p;
    std::vector<pc::LevelChoice> levels = numbered_levels(3);
    // The middle level has no typed name, only the reason why, so it can be marked but not chosen.
    levels[1] = {"teammate_map.vmp", "", "too long"};
    p.open({{"deep/teammate_map.vmp", "deep\\TEAMM~1.VMP", ""}, {"deep/b.vmp", "deep\\b.vmp", ""}},
           "DEEP\\teamm~1.vmp");  // the level edited now, by the name it was typed as
    EXPECT_EQ(p.marked(), 0);
    p.open(levels, "deep\\B.vmp");
    EXPECT_EQ(p.marked(), 0) << "no such level: the first";
    p.open(levels, "L2.VMP");  // ... by its name, in any case
    EXPECT_EQ(p.marked(), 2);
    // Up from 2 marks level 1, the one that cannot be typed: Enter then leaves the list open and
    // nothing chosen.
    EXPECT_EQ(p.key(K::up), LevelPicker::Step::moved);
    EXPECT_EQ(p.key(K::enter), LevelPicker::Step::none);
    EXPECT_TRUE(p.shown());
    EXPECT_EQ(p.chosen(), nullptr);
    EXPECT_EQ(p.click(0), LevelPicker::Step::moved);   // a first click marks...
    EXPECT_EQ(p.click(0), LevelPicker::Step::chosen);  // ... a second chooses
    // The choice is still there to be read after the list has closed.
    ASSERT_NE(p.chosen(), nullptr);
    EXPECT_EQ(p.chosen()->typed, "l0.vmp");
    EXPECT_FALSE(p.shown());

    // Opening again starts afresh after a choice. In an empty list there is nothing to mark or
    // choose, so only Escape has an effect.
    p.open({});
    EXPECT_EQ(p.key(K::down), LevelPicker::Step::none);
    EXPECT_EQ(p.key(K::enter), LevelPicker::Step::none);
    EXPECT_EQ(p.click(0), LevelPicker::Step::none);
    EXPECT_EQ(p.key(K::escape), LevelPicker::Step::closed);
    EXPECT_FALSE(p.shown());
}
