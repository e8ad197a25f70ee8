// vmptool check: every problem of a level with its offset, against the game folder it is given.
#include "check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- check ----

TEST_F(VmpTool, CheckPassesTheDemoLevelsAndALevelWithoutTileGraphics) {
    Level vornak(30, 12, 2);
    // Tile 200 would be an error in Wood, which has 88 tiles; in set 2 it has to pass.
    std::fill(vornak.grid.begin(), vornak.grid.end(), 200);
    vornak.write(at("vornak.vmp"));
    for (const char* level : {"forest.vmp", "caves.vmp", "vornak.vmp"}) {
        Outcome r = tool({"check", level});
        EXPECT_EQ(r.status, 0) << level << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "1 level checked: ok\n") << level;
    }
}

// Each row spoils one thing in a small level and lists all that must be reported. The offsets
// follow the file's layout: enemy slot n starts at 13 + 5n with its sort, x comes one byte later,
// the flag of kind k is at 652 + k, and the cells lie row by row from 675, so cell (5, 3) is at
// 675 + 3 x 20 + 5 = 740.
TEST_F(VmpTool, CheckListsEachProblemWithItsOffset) {
    struct Case {
        const char* what;
        // Applied to the fields before the level becomes bytes; left empty when the row needs no
        // such change.
        std::function<void(Level&)> level;
        // Applied to the finished bytes, for lengths that the fields do not give, such as a file
        // cut short.
        std::function<void(Bytes&)> file;
        std::vector<std::string> expect;  // one a line, in order
    };
    // Some rows also show what stays silent. An impossible size gives one line, with no word on
    // the grid's length or the hero's place. The slot past the count swaps slot 1 for slot 2, so
    // two are still filled and the count itself is right. The file cut at 600 keeps its enemy
    // slots but loses the flags at 653 and 654, so both enemies count as not chosen. Tiles number
    // from 0, so 87 passes and 88 does not.
    const std::vector<Case> cases = {
        {"a cell short",
         {},
         [](Bytes& b) { b.pop_back(); },
         {"offset 874 (grid): the file is 874 bytes, 675 + 20 x 10 = 875; the last 1 cells are missing"}},
        {"a byte over",
         {},
         [](Bytes& b) { b.push_back(0); },
         {"offset 875 (after the grid): the file is 876 bytes, 675 + 20 x 10 = 875; 1 bytes too many"}},
        {"cut in the header",
         {},
         [](Bytes& b) { b.resize(600); },
         {"offset 600 (header): the file ends 75 bytes short of the 675-byte header",
          "offset 13 (enemy slot 0, Zombie): the level does not choose Zombie, so the editor does not draw "
          "it (its flag in chosen_enemy_kinds at offset 653)",
          "offset 18 (enemy slot 1, Bat): the level does not choose Bat, so the editor does not draw it (its "
          "flag in chosen_enemy_kinds at offset 654)"}},
        {"no width",
         [](Level& l) { l.h.bredd = 0; },
         {},
         {"offset 4 (width, height): 0 x 10 cells. Not possible: width and height start at 1"}},
        {"too many cells",
         [](Level& l) { l.h.bredd = l.h.hojd = 200; },
         {},
         {"offset 4 (width, height): 200 x 200 cells. Not possible: at most 32767 tiles in all"}},
        {"unknown tileset",
         [](Level& l) { l.h.tileset = 7; },
         {},
         {"offset 12 (tileset): 7 is none of 1 (Wood), 2 (Vornak), 3 (Cave)"}},
        {"tiles past the set",
         [](Level& l) { l.cell(5, 3) = 88, l.cell(19, 9) = 255; },
         {},
         {"offset 740 (cell (5, 3)): tile 88, but Wood has 88 tiles",
          "offset 874 (cell (19, 9)): tile 255, but Wood has 88 tiles"}},
        {"one tile past the set, the first cell",
         [](Level& l) { l.cell(0, 0) = 88; },
         {},
         {"offset 675 (cell (0, 0)): tile 88, but Wood has 88 tiles"}},
        {"one tile past the set, the last cell",
         [](Level& l) { l.cell(7, 0) = 87, l.cell(19, 9) = 128; },
         {},
         {"offset 874 (cell (19, 9)): tile 128, but Wood has 88 tiles"}},
        {"count too high",
         [](Level& l) { l.h.antalfiender = 3; },
         {},
         {"offset 8 (enemy_count): 3, but 2 enemy slots are filled"}},
        {"a slot past the count",
         [](Level& l) { l.h.fiender[1] = {}, l.enemy(2, 2, 5, 5); },
         {},
         {"offset 23 (enemy slot 2, Bat): filled, but beyond enemy_count 2: it is not drawn and the game "
          "does not see it"}},
        {"a sort naming no kind",
         [](Level& l) { l.h.fiender[0].sort = 30; },
         {},
         {"offset 13 (enemy slot 0, sort 30): sort 30 names no enemy kind (1 to 22)"}},
        {"a kind not chosen",
         [](Level& l) { l.h.fiender[1].sort = 3; },
         {},
         {"offset 18 (enemy slot 1, Bear): the level does not choose Bear, so the editor does not draw it "
          "(its flag in chosen_enemy_kinds at offset 655)"}},
        {"an enemy off the map",
         [](Level& l) { l.h.fiender[1].xkord = 280; },
         {},
         {"offset 19 (enemy slot 1, Bat): at (280, 40), outside the map (0..279, 0..139)"}},
        {"the hero off the map",
         [](Level& l) { l.h.startx = -4; },
         {},
         {"offset 0 (hero start): the hero starts at (-4, 28), outside the map (0..279, 0..139)"}},
        {"a flag neither 0 nor 1",
         [](Level& l) { l.h.vald_fiende[4] = 2; },
         {},
         {"offset 657 (chosen_enemy_kinds, Tentacel): 2; a kind is chosen with 1 and left out with 0"}},
        {"a kind the game lacks",
         [](Level& l) { l.h.vald_fiende[9] = 1; },
         {},
         {"offset 662 (chosen_enemy_kinds, kind 10): chosen, but the game has no enemy kind 10"}},
    };
    // The rules run in-process, against the game folder that is the current folder.
    {
        const support::WorkingDir game(dir_.path());
        for (const Case& c : cases) {
            Level l = small_level();
            if (c.level) c.level(l);
            Bytes file = l.bytes();
            if (c.file) c.file(file);
            std::vector<std::string> got;
            for (const vmp::Problem& p : vmp::check_level(file)) {
                // ASSERT leaves the test at once, so the offset is not read below when there is
                // none.
                ASSERT_TRUE(p.offset.has_value()) << c.what << ": " << p.what;
                // An offset equal to the size is allowed, since a file that is cut short has its
                // problem at its very end: 874 in a file of 874 bytes.
                ASSERT_LE(*p.offset, file.size()) << c.what;
                // The text holds offset and message but no severity, so rows for errors and for
                // warnings look alike here.
                got.push_back(p.text());
            }
            // The whole list is compared, order included, and that order is not by offset alone:
            // the cut header reports 600 before 13 and 18.
            EXPECT_EQ(got, c.expect) << c.what;
        }
    }
    // The command prints the same list, and says so in its status.
    Level l = small_level();
    // The change of the "count too high" row, here to see the command's own form of the line and
    // its summary.
    l.h.antalfiender = 3;
    l.write(at("lev.vmp"));
    Outcome r = tool({"check", "lev.vmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "lev.vmp:8: error: (enemy_count): 3, but 2 enemy slots are filled\n"
              "1 level checked, 1 failing: 1 error, 0 warnings\n");
}

TEST_F(VmpTool, CheckLooksInTheGameFolderItIsGiven) {
    small_level().write(at("lev.vmp"));
    fs::remove(at("graphics/zom.spr"));
    fs::remove(at("graphics/wood.til"));
    fs::remove(at("graphics/pointer.pic"));
    Bytes nfo = bytes("graphics/bat.nfo");
    // Both bytes of the width go to 0 while the height stays, hence the 0 x 29 in the message.
    nfo[16] = nfo[17] = 0;  // bredd 0
    write_bytes(at("graphics/bat.nfo"), nfo);
    fs::create_directory(at("elsewhere"));
    // The current folder holds no game files, so what is found comes from --game. The level and
    // the folder are printed as they were typed, relative to elsewhere.
    Outcome r = support::run_vmptool(at("elsewhere"), {"check", "../lev.vmp", "--game", ".."});
    EXPECT_EQ(r.status, 1) << r.err;
    // A problem of the game folder itself comes after the levels, under the folder's name and
    // without an offset. It counts as an error but not as a failing level: 3 + 1 errors, 1
    // failing.
    EXPECT_EQ(
        lines(r.out),
        (std::vector<std::string>{
            "../lev.vmp:12: error: (tileset Wood): the game folder has no graphics/wood.til",
            "../lev.vmp:653: error: (chosen_enemy_kinds, Zombie): chosen, but the game folder has no "
            "graphics/zom.spr",
            "../lev.vmp:654: error: (chosen_enemy_kinds, Bat): graphics/bat.nfo gives a sprite of 0 x 29 "
            "pixels, which the editor cannot load",
            "..: error: game folder: no graphics/pointer.pic, which the editor loads for every level",
            "1 level checked, 1 failing: 4 errors, 0 warnings"}));
    // What the editor takes without a word: a short tileset, a short or missing palette.
    support::copy_game(dir_);
    small_level().write(at("lev.vmp"));
    Bytes til = bytes("graphics/wood.til");
    // A whole set is 88 tiles of 14 x 14 bytes, 17248 in all.
    til.resize(1000);
    write_bytes(at("graphics/wood.til"), til);
    Bytes pal = bytes("data/ulvane.pal");
    // At 3 bytes an entry, 500 bytes hold entries 0 to 165 whole (498 bytes) and two bytes of
    // entry 166, so the message starts at 166.
    pal.resize(500);
    write_bytes(at("data/ulvane.pal"), pal);
    r = tool({"check", "lev.vmp"});
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "lev.vmp:12: error: (tileset Wood): graphics/wood.til is 1000 bytes, short of the 17248 "
                  "of 88 tiles: the editor shows what is missing as colour 0",
                  ".: error: game folder: data/ulvane.pal is 500 bytes, short of 768: what is missing of "
                  "entries 166 to 255 the editor makes black",
                  "1 level checked, 1 failing: 2 errors, 0 warnings"}));
    fs::remove(at("data/ulvane.pal"));
    r = tool({"check", "lev.vmp"});
    // The tileset is still the short one from above, so the output has other lines too and only
    // this message is looked for.
    EXPECT_NE(
        r.out.find("game folder: no data/ulvane.pal: the editor shows every level in the wrong colours"),
        std::string::npos)
        << r.out;
    // Names are found whatever their case, as the editor finds them.
    small_level().write(at("lev.vmp"));
    support::copy_game(dir_);
    // The rename has to follow copy_game, which restores the shortened and removed files and would
    // bring zom.spr back under its old name.
    fs::rename(at("graphics/zom.spr"), at("graphics/ZOM.SPR"));
    r = tool({"check", "lev.vmp"});
    // The whole output is compared, so a sprite reported as missing, or anything left from the
    // steps above, would fail here.
    EXPECT_EQ(r.out, "1 level checked: ok\n");
}
