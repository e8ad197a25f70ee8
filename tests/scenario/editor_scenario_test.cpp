// The editing loop, driven frame by frame on the headless editor with the demo game data.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace support;

namespace {

// Runs the editor on scripts of pointer, key and frame commands in a private copy of the game
// folder, then judges it from outside: by exit status, error text, dumped screens and the bytes of
// the saved level. A script usually starts with new_level and ends with save_and_leave, after
// which cell and slot decode the file. Positions are screen pixels; the view starts at (9, 24) and
// a cell is 14 pixels square, so unscrolled (100, 100) is column 91 / 14 = 6, row 76 / 14 = 5.
constexpr size_t kGrid = 675;

// Cells are one byte each, row after row, so width must be the map's own width in cells. A file
// too short for the cell makes at() throw, which fails the test instead of reading past the end.
unsigned char cell(const std::vector<unsigned char>& file, int width, int col, int row) {
    return file.at(kGrid + size_t(row * width + col));
}

struct Slot {
    int sort, x, y;
};

// Enemy records start at byte 13 and take 5 bytes: a signed kind, then x and y in 16 bits each.
// Record 2 is therefore at byte 23, with x at 24 and y at 26.
Slot slot(const std::vector<unsigned char>& file, int i) {
    size_t at = 13 + size_t(i) * 5;
    return Slot{static_cast<signed char>(file[at]), le16(file, at + 1), le16(file, at + 3)};
}

// Click: press and release in two frames.
std::string click(int x, int y, int button = 1) {
    // The frame after the release lets the editor see the button up; without it, two clicks in a
    // row would look like one held button, which places only one enemy.
    return pointer(x, y, button) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n";
}

// Each key gets a frame of its own, so repeated keys in a script are handled one step at a time.
std::string key(const std::string& k) { return "key " + k + "\nframes 1\n"; }

// Each test gets its own folder, and every edit within a test works in it. A second run therefore
// sees the levels the first one saved, and screen dumps are read back from the same place.
class EditorScenario : public ::testing::Test {
protected:
    void SetUp() override { copy_game(dir_); }
    Outcome edit(const std::string& script) { return run_editor(dir_, script); }
    std::vector<unsigned char> level(const std::string& name) { return read_bytes(dir_ / name); }
    TempDir dir_;
};

}  // namespace

TEST_F(EditorScenario, PaintDragAndPick) {
    std::string s = new_level(1, 30, 20, "paint") + "frames 2\n";
    s += pointer(42, 71, 1) + "frames 1\n" + pointer(56, 71, 1) + "frames 1\n" + pointer(70, 71, 1) +
         "frames 1\n" + pointer(70, 71, 0) + "frames 1\n";  // a trail over cells 2..4 of row 3
    // The tile number starts at 4, and each A adds one while Z takes one away, hence 7 here and 6
    // after the next Z.
    s += key("a") + key("a") + key("a") + click(100, 100);  // tile 7 at cell (6, 5)
    s += key("z") + click(120, 120);                        // tile 6 at cell (7, 6)
    // The right button takes the tile under the pointer. The current tile was 6, so a 7 at (9, 8)
    // can only come from the pick.
    s += click(100, 100, 2) + click(140, 140);              // pick 7, paint it at (9, 8)
    auto r = edit(s + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = level("paint.vmp");
    ASSERT_EQ(f.size(), kGrid + 600);
    EXPECT_EQ(cell(f, 30, 2, 3), 4);
    EXPECT_EQ(cell(f, 30, 3, 3), 4);
    EXPECT_EQ(cell(f, 30, 4, 3), 4);
    EXPECT_EQ(cell(f, 30, 6, 5), 7);
    EXPECT_EQ(cell(f, 30, 7, 6), 6);
    EXPECT_EQ(cell(f, 30, 9, 8), 7);
    // A new map is all zeros, so counting the other values catches stray painting: three cells of
    // the trail and three single clicks make 6.
    int painted = 0;
    for (size_t i = kGrid; i < f.size(); ++i) painted += f[i] != 0;
    EXPECT_EQ(painted, 6);
}

TEST_F(EditorScenario, TileKeysWrapAroundTheTileset) {
    struct Case {
        int tileset, last;
    };
    for (Case c : {Case{1, 87}, Case{3, 65}}) {
        std::string s = new_level(c.tileset, 30, 20, "wrap") + "frames 2\n";
        for (int i = 0; i < 5; ++i) s += key("z");  // 4 down to 0, then the last tile
        // The first A steps from the last tile back to 0 and the second to 1, so this checks the
        // wrap in the upward direction as well.
        s += click(100, 100) + key("a") + key("a") + click(150, 100);
        auto r = edit(s + save_and_leave);
        ASSERT_EQ(r.status, 0) << r.err;
        auto f = level("wrap.vmp");
        EXPECT_EQ(cell(f, 30, 6, 5), c.last);
        EXPECT_EQ(cell(f, 30, 10, 5), 1);
    }
}

TEST_F(EditorScenario, ShorterTileNumberLeavesNoTraceOfTheOldDigit) {
    std::string s = new_level(1, 30, 20, "digits") + "frames 2\n";
    // Six steps from 4 reach 10, the first number with two digits; the Z in the next line goes
    // back to 9.
    for (int i = 0; i < 6; ++i) s += key("a");
    s += "frames 1\ndump screen ten.png\n" + key("z") + "frames 1\ndump screen nine.png\nkey Esc\nframes 2\n";
    auto r = edit(s);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture ten = read_png(dir_ / "ten.png"), nine = read_png(dir_ / "nine.png");
    ASSERT_EQ(nine.width, 320);
    bool second_digit = false, nine_drawn = false, trace = false;
    for (int y = 180; y <= 184; ++y) {
        // Columns 141 to 143 hold the second digit and 137 to 139 the first. The checks that the
        // second digit was there for 10, and that the 9 was drawn at all, keep the test from
        // passing on a blank status line.
        for (int x = 141; x <= 143; ++x) {
            second_digit |= ten.rgb_at(x, y) != 0;
            trace |= nine.rgb_at(x, y) != 0;
        }
        for (int x = 137; x <= 139; ++x) nine_drawn |= nine.rgb_at(x, y) != 0;
    }
    EXPECT_TRUE(second_digit);
    EXPECT_TRUE(nine_drawn);
    EXPECT_FALSE(trace);
}

TEST_F(EditorScenario, ScrollingStopsAtTheMapsBounds) {
    struct Case {
        const char* what;
        int w, h;
        std::string moves;
        int startx, starty;
    };
    // H stores the hero's start as pointer minus view origin plus scroll, so the saved start
    // reveals how far the view had moved. The horizontal limit is 14 * width - 301: 399 for 50
    // cells and -161 for 10.
    std::vector<Case> cases = {
        // 50 x 50: kartX reaches 399 exactly, kartY steps past 548 to 550.
        {"50x50", 50, 50, pointer(310, 100) + "frames 300\n" + pointer(100, 190) + "frames 400\n",
         100 + 399 - 9, 190 + 550 - 24},
        // A map 10 cells wide sits against the view's right edge; it never scrolls down.
        {"narrow right", 10, 10, pointer(310, 100) + "frames 5\n" + pointer(100, 190) + "frames 5\n",
         100 - 161 - 9, 190 - 24},
        {"narrow back", 10, 10,
         pointer(310, 100) + "frames 5\n" + pointer(5, 100) + "frames 1\n" + pointer(100, 100) + "frames 1\n",
         100 - 9, 100 - 24},
        // The hero's start left of the view wraps in 16 bits and is stored as -4.
        {"left of view", 30, 20, pointer(5, 100) + "frames 1\n", -4, 100 - 24},
        {"view origin", 30, 20, pointer(9, 24) + "frames 1\n", 0, 0},
    };
    for (const Case& c : cases) {
        auto r = edit(new_level(1, c.w, c.h, "scroll") + "frames 2\n" + c.moves + key("h") + save_and_leave);
        ASSERT_EQ(r.status, 0) << c.what << r.err;
        auto f = level("scroll.vmp");
        EXPECT_EQ(le16(f, 0), c.startx) << c.what;
        EXPECT_EQ(le16(f, 2), c.starty) << c.what;
    }
}

TEST_F(EditorScenario, EnemyPlacementOnePerPressAndRightPressOnlyDisarms) {
    // Only kinds 1 and 2 are chosen for this level, which is what makes the later attempt with
    // kind 3 an invalid one.
    std::string s = new_level(1, 30, 20, "foes", {1, 2}) + "frames 2\n";
    s += "type e\nframes 1\ntype 2\nkey Enter\nframes 1\n";
    s += pointer(100, 100, 1) + "frames 3\n" + pointer(100, 100, 0) + "frames 1\n";  // held: one enemy
    s += click(150, 120);
    // Had this press also picked the tile under it, the current tile would become 0 and the next
    // click would leave cell (13, 5) at 0 instead of 4.
    s += pointer(200, 100, 2) + "frames 3\n" + pointer(200, 100, 0) + "frames 1\n";  // disarm only
    s += click(200, 100);                                                            // paints again
    s += "type e\nframes 1\ntype 3\nkey Enter\nframes 1\n" + click(230, 100);        // kind 3 not chosen
    s += "type e\nframes 1\ntype 1\nkey Enter\nframes 1\n" + click(60, 60);          // kind 1: menu number 1
    auto r = edit(s + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = level("foes.vmp");
    EXPECT_EQ(le16(f, 8), 3);
    Slot a = slot(f, 0), b = slot(f, 1), c = slot(f, 2);
    // Enemies are stored in pixels from the map's corner, not in cells: the press at (100, 100)
    // gives 100 - 9 = 91 and 100 - 24 = 76.
    EXPECT_EQ(a.sort, 2);
    EXPECT_EQ(a.x, 91);
    EXPECT_EQ(a.y, 76);
    EXPECT_EQ(b.sort, 2);
    EXPECT_EQ(b.x, 141);
    EXPECT_EQ(b.y, 96);
    EXPECT_EQ(c.sort, 1);
    EXPECT_EQ(c.x, 51);
    EXPECT_EQ(c.y, 36);
    EXPECT_EQ(slot(f, 3).sort, 0);
    EXPECT_EQ(cell(f, 30, 6, 5), 0);   // under the first enemy: nothing painted
    EXPECT_EQ(cell(f, 30, 13, 5), 4);  // after the disarm the left button paints
    EXPECT_EQ(cell(f, 30, 15, 5), 4);  // an unchosen kind does not arm
}

TEST_F(EditorScenario, ThirtySlotsFullPlacesAndPaintsNothing) {
    std::string s = new_level(1, 30, 20, "full", {2}) + "frames 2\n";
    s += "type e\nframes 1\ntype 2\nkey Enter\nframes 1\n";
    // One click more than there are slots. The last one must neither raise the count above 30 nor
    // fall back to painting, so the cell under the pointer stays 0.
    for (int i = 0; i < 31; ++i) s += click(100, 100);
    auto r = edit(s + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    auto f = level("full.vmp");
    EXPECT_EQ(le16(f, 8), 30);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(slot(f, i).sort, 2) << i;
    EXPECT_EQ(cell(f, 30, 6, 5), 0);
}

TEST_F(EditorScenario, SavedLevelLoadsAndSavesTheSameBytes) {
    // The level holds a painted tile, a moved hero start and an enemy, so the comparison covers
    // more than default values.
    std::string s = new_level(3, 40, 30, "round", {2}) + "frames 2\n" + click(100, 100) + key("h") +
                    "type e\nframes 1\ntype 2\nkey Enter\nframes 1\n" + click(160, 130);
    ASSERT_EQ(edit(s + save_and_leave).status, 0);
    auto first = level("round.vmp");
    ASSERT_EQ(first.size(), kGrid + 1200);
    // The second run takes the menu's load entry, gives the full file name and saves without
    // editing, so any byte that differs was altered by loading or saving.
    auto r = edit("type 2\ntype round.vmp\nkey Enter\nframes 3\n" + std::string(save_and_leave));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(level("round.vmp"), first);
}

TEST_F(EditorScenario, EscLeavesWithoutSaving) {
    auto r =
        edit(new_level(1, 30, 20, "nosave") + "frames 2\n" + click(100, 100) + key("Esc") + "frames 1\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "nosave.vmp"));
}

TEST_F(EditorScenario, SaveThatFailsSaysSoAndEditingGoesOn) {
    std::filesystem::create_directory(dir_ / "locked.vmp");  // a folder where the file should go
    // The X answers the message. Esc must then still leave normally with status 0, which shows
    // that the failed save did not end the session.
    std::string s = new_level(1, 30, 20, "locked") + "frames 2\n" +
                    "type s\nframes 1\ndump screen failed.png\nkey x\n" + "frames 2\nkey Esc\nframes 2\n";
    auto r = edit(s);
    ASSERT_EQ(r.status, 0) << r.err;
    Picture failed = read_png(dir_ / "failed.png");
    ASSERT_EQ(failed.width, 320);
    // "couldnt save map" is 16 characters from (20, 150); "map saved" would end at column 55.
    bool long_text = false;
    // Characters are 4 columns wide: 9 of them from column 20 end at 55, and 16 end at 83. White
    // pixels in columns 60 to 83 can thus come only from the longer message.
    for (int y = 150; y < 156; ++y)
        for (int x = 60; x < 84; ++x) long_text |= failed.rgb_at(x, y) == 0xFFFFFF;
    EXPECT_TRUE(long_text);
}

TEST_F(EditorScenario, MissingGameFilesEndStartUpNamingTheFile) {
    struct Case {
        const char* remove;
        int tileset;
        // The list's numbers live as long as the cases array that is initialised with them; a Case
        // copied to outlive that array would be left with a dangling list.
        std::initializer_list<int> kinds;
        const char* message;
    };
    const Case cases[] = {
        {"graphics/bat.nfo", 1, {2, 5}, "Could not find file graphics\\bat.nfo!"},
        {"graphics/tent.nfo", 1, {2, 5}, "Could not find file graphics\\tent.nfo!"},
        {"graphics/bat.spr", 1, {2}, "Could not find file graphics\\bat.spr!"},
        {"graphics/hero.spr", 1, {}, "Could not find file hero.spr!"},
        {"graphics/pointer.pic", 1, {}, "Could not find file pointer.pic!"},
        {"graphics/wood.til", 1, {}, "Could not find file wood.til!"},
        {"graphics/cave.til", 3, {}, "Could not find file cave.til!"},
        {"", 1, {8}, "Could not find file !"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps a file removed for one from being missing in the next,
        // where it could bring up the wrong message.
        TempDir dir;
        copy_game(dir);
        // The last case removes nothing. Without this check the path would name the folder itself,
        // and removing a folder that is not empty throws.
        if (*c.remove) std::filesystem::remove(dir / c.remove);
        auto r = run_editor(dir, new_level(c.tileset, 30, 20, "err", c.kinds) + "key x\n");
        EXPECT_EQ(r.status, 1) << c.remove;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.remove << ": " << r.err;
        EXPECT_NE(r.err.find("Push any key to exit..."), std::string::npos);
    }
}

TEST_F(EditorScenario, TilesetWithoutGraphicsNeedsNoTileFile) {
    // With both tile files gone, starting up at all shows that tileset 2 asks for neither of them.
    std::filesystem::remove(dir_ / "graphics/wood.til");
    std::filesystem::remove(dir_ / "graphics/cave.til");
    std::string s = new_level(2, 30, 20, "vornak") + "frames 2\n";
    // Unlike the tilesets with graphics, this one has no last tile to wrap to, so the fifth Z goes
    // from 0 to -1.
    for (int i = 0; i < 5; ++i) s += key("z");
    s += click(100, 100) + "frames 2\n";
    auto r = edit(s + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cell(level("vornak.vmp"), 30, 6, 5), 255);  // Z below 0 gives -1, stored as 255
}

TEST_F(EditorScenario, HostileLevelIsDrawnAndEditedSafely) {
    // Tile numbers past the tileset, kinds that are not loaded, counts out of range, positions far
    // away and an unknown tileset: drawn and edited without reading outside any buffer.
    std::vector<unsigned char> file(kGrid + 25 * 12);
    // Since 37 is odd, any 256 consecutive products take every byte value once, so the 300 cells
    // contain every possible tile number.
    for (size_t i = kGrid; i < file.size(); ++i) file[i] = static_cast<unsigned char>(i * 37);
    // The count is one more than the 30 records the file has room for.
    int16_t w = 25, h = 12, count = 31;
    std::memcpy(&file[4], &w, 2);
    std::memcpy(&file[6], &h, 2);
    std::memcpy(&file[8], &count, 2);
    file[12] = 7;
    const int sorts[] = {-5, 0, 23, 100, 2, 8, 1};
    for (int i = 0; i < 30; ++i) {
        size_t at = 13 + size_t(i) * 5;
        file[at] = static_cast<unsigned char>(sorts[i % 7]);
        // From i = 16 on, x no longer fits in 16 bits and wraps: 34000 becomes -31536. The
        // positions thus lie far out on both sides of the map.
        int16_t x = static_cast<int16_t>(i * 4000 - 30000), y = static_cast<int16_t>(32000 - i * 2100);
        std::memcpy(&file[at + 1], &x, 2);
        std::memcpy(&file[at + 3], &y, 2);
    }
    file[653 + 1] = 1;  // the bat is loaded
    std::ofstream(dir_ / "hostile.vmp", std::ios::binary)
        .write(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()));
    std::string s = "type 2\ntype hostile.vmp\nkey Enter\nframes 2\n";
    s += pointer(310, 180) + "frames 40\n" + pointer(100, 100, 2) + "frames 1\n" + pointer(100, 100, 0) +
         "frames 1\n" + click(120, 100) + pointer(5, 10) + "frames 40\n";
    auto r = edit(s + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    auto saved = level("hostile.vmp");
    ASSERT_EQ(saved.size(), file.size());
    // Only the bytes before the cells must survive unchanged, odd values such as the count of 31
    // included; the click may alter the cells themselves.
    EXPECT_EQ(std::memcmp(saved.data(), file.data(), kGrid), 0);
}

TEST_F(EditorScenario, SpecialFilesInPlaceOfGameFilesCannotBeOpened) {
    struct Case {
        const char* what;
        const char* file;
        bool fifo;
        const char* message;
    };
    const Case cases[] = {
        {"a FIFO", "graphics/hero.spr", true, "Could not find file hero.spr!"},
        {"a folder", "graphics/hero.spr", false, "Could not find file hero.spr!"},
        {"a folder", "graphics/bat.nfo", false, "Could not find file graphics\\bat.nfo!"},
        {"a FIFO", "graphics/wood.til", true, "Could not find file wood.til!"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        copy_game(dir);
        std::filesystem::remove(dir / c.file);
        // Opening a FIFO to read normally waits until something opens it to write, and nothing
        // does here, so an editor that simply opened the file would hang instead of reporting it.
        if (c.fifo) ASSERT_EQ(mkfifo((dir / c.file).c_str(), 0644), 0);
        else std::filesystem::create_directory(dir / c.file);
        auto r = run_editor(dir, new_level(1, 30, 20, "err", {2}) + "key x\n");
        EXPECT_EQ(r.status, 1) << c.what << " " << c.file;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.file << ": " << r.err;
    }

    // A folder in place of the palette is a palette that is not there: the mode's default stays.
    const std::string look =
        new_level(1, 30, 20, "pal") + "frames 2\ndump screen screen.png\nkey Esc\nframes 2\n";
    std::filesystem::remove(dir_ / "data/ulvane.pal");
    // This first run has no palette file at all and provides the picture that the run with a
    // folder in its place must match.
    ASSERT_EQ(edit(look).status, 0);
    const Picture missing = read_png(dir_ / "screen.png");
    std::filesystem::create_directory(dir_ / "data/ulvane.pal");
    ASSERT_EQ(edit(look).status, 0);
    const Picture folder = read_png(dir_ / "screen.png");
    ASSERT_EQ(folder.width, 320);
    EXPECT_EQ(folder.rgba, missing.rgba);
}

TEST_F(EditorScenario, TheViewWhereNoMapCellFallsIsRepaintedEveryFrame) {
    // A map of 10 x 5 cells covers columns 9 to 148 and rows 24 to 93 of the view. The pointer
    // wanders over the empty rest, the view scrolls right (the map then lies against the right
    // edge, scroll x -161) and back: the frame afterwards is the first frame again.
    const std::string rest = pointer(200, 130) + "frames 1\n";
    const std::string script = new_level(1, 10, 5, "small") + rest + "frames 1\ndump screen first.png\n" +
                               pointer(250, 60) + "frames 3\n" + pointer(60, 140) + "frames 3\n" +
                               pointer(310, 100) + "frames 3\ndump screen right.png\n" + pointer(5, 120) +
                               "frames 100\n" + rest + "frames 1\ndump screen back.png\nkey Esc\nframes 2\n";
    auto r = edit(script);
    ASSERT_EQ(r.status, 0) << r.err;
    const Picture first = read_png(dir_ / "first.png"), back = read_png(dir_ / "back.png");
    ASSERT_EQ(first.width, 320);
    EXPECT_EQ(first.rgba, back.rgba);

    // Scrolled right, the view left of the map is black, and the map's pixels are not there.
    const Picture right = read_png(dir_ / "right.png");
    // Scroll -161 moves the map's left edge from column 9 to 170, so the view's columns 9 to 169
    // must be black apart from the numbers drawn over them.
    for (int y = 24; y < 174; ++y)
        for (int x = 9; x < 170; ++x) {
            if ((y >= 155 && x >= 260) || (y < 32 && x >= 130 && x < 150)) continue;  // status numbers
            ASSERT_EQ(right.rgb_at(x, y), 0u) << x << "," << y;
        }
    // Nothing outside the view was painted over: the status texts below it are still there.
    bool status_text = false;
    for (int y = 178; y < 186; ++y)
        for (int x = 130; x < 150; ++x) status_text |= right.rgb_at(x, y) != 0;
    EXPECT_TRUE(status_text);
}

TEST_F(EditorScenario, SavingIntoAnUpperCaseFileReplacesIt) {
    std::filesystem::rename(dir_ / "forest.vmp", dir_ / "FOREST.VMP");
    const auto before = level("FOREST.VMP");
    // The name is typed in lower case while the folder has it only in upper case, so both loading
    // and saving must find the file without regard to case.
    auto r = edit("type 2\ntype forest.vmp\nkey Enter\nframes 2\n" + click(100, 100) + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    // A lower-case file here would mean that saving had made a second level beside the one that
    // was loaded.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "forest.vmp"));
    const auto after = level("FOREST.VMP");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after, before);
    // The map's width is taken from bytes 4 and 5 of the file, as this level comes with the game
    // data and was not created with a known size. The value 4 is the starting tile.
    EXPECT_EQ(cell(after, le16(after, 4), 6, 5), 4);
}
