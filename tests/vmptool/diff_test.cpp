// vmptool diff: the differences of two levels in words, as JSON, and marked on a picture.
#include "diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/vmptool/vmptool_fixture.h"

namespace {

namespace fs = std::filesystem;
using vmptool_test::Bytes;
using vmptool_test::Level;

// Wood, 20 x 10, every cell tile 0: a Zombie in slot 0 and a Bat in slot 1.
Level base_level() {
    Level l(20, 10, 1);
    l.h.startx = 14;
    l.h.starty = 28;
    l.h.vald_fiende[0] = l.h.vald_fiende[1] = 1;
    l.enemy(0, 1, 56, 70);
    l.enemy(1, 2, 150, 14);
    l.h.antalfiender = 2;
    return l;
}

// Reads both levels from their bytes, as the tool would from files, and returns the lines that
// lead from a to b. b_tail goes after b's grid, for bytes that Level itself does not write. The
// checks are EXPECT because gtest's ASSERT returns without a value, which a function returning a
// list cannot do.
std::vector<std::string> diff_of(const Level& a, const Level& b, const Bytes& b_tail = {}) {
    Bytes a_bytes = a.bytes(), b_bytes = b.bytes();
    b_bytes.insert(b_bytes.end(), b_tail.begin(), b_tail.end());
    vmp::StoredLevel la, lb;
    EXPECT_TRUE(vmp::stored_level(a_bytes, la));
    EXPECT_TRUE(vmp::stored_level(b_bytes, lb));
    return vmp::diff_lines(vmp::compare_levels(la, a_bytes, lb, b_bytes));
}

TEST(LevelDiff, SaysEachChangeInAReviewersWords) {
    // Each change is made to a fresh base level, and lines must be the whole result in order, so a
    // change that also causes an unexpected line fails its case.
    struct Case {
        const char* name;
        std::function<void(Level&)> change;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Level&) {}, {}},
        {"one cell", [](Level& l) { l.cell(3, 2) = 5; }, {"cell 3, row 2: 0 -> 5"}},
        {"a painted rectangle",
         [](Level& l) {
             // Eight cells change, four in each of two rows. The rows have the same span and the
             // same old and new tile, so they are told as one rectangle in one line.
             for (int y = 7; y <= 8; ++y)
                 for (int x = 12; x <= 15; ++x) l.cell(x, y) = 9;
         },
         {"cells 12-15, rows 7-8: 0 -> 9"}},
        {"runs of other tiles and other lengths stay apart",
         [](Level& l) {
             // Row 7 changes in cells 12 to 16, but 12-15 become 9 and 16 becomes 4, so it gives
             // two runs. Row 8 has the same tile 9 over 12-13 only; its span differs from the one
             // above, so the two are not joined into a rectangle.
             for (int x = 12; x <= 15; ++x) l.cell(x, 7) = 9;
             for (int x = 12; x <= 13; ++x) l.cell(x, 8) = 9;
             l.cell(16, 7) = 4;
         },
         {"cells 12-15, row 7: 0 -> 9", "cell 16, row 7: 0 -> 4", "cells 12-13, row 8: 0 -> 9"}},
        {"the hero", [](Level& l) { l.h.startx = 40; }, {"hero start: (14, 28) -> (40, 28)"}},
        {"an enemy moved",
         [](Level& l) { l.h.fiender[1].xkord = 100; },
         {"enemy moved: Bat (150, 14) -> (100, 14)"}},
        // The editor closes the gap: the Bat comes to slot 0, and is still no change.
        {"an enemy removed from the front",
         [](Level& l) {
             // Enemies are matched by kind and place and not by slot. If slots were compared, slot
             // 0 would read as a Zombie turned into a Bat and slot 1 as a Bat lost. The header's
             // count is a field of its own and gets its own line.
             l.h.fiender[0] = l.h.fiender[1];
             l.h.fiender[1] = sakinfo{};
             l.h.antalfiender = 1;
         },
         {"enemy removed: Zombie at (56, 70)", "enemy_count: 2 -> 1"}},
        {"an enemy added",
         [](Level& l) {
             l.enemy(2, 2, 30, 30);
             l.h.antalfiender = 3;
         },
         {"enemy added: Bat at (30, 30)", "enemy_count: 2 -> 3"}},
        {"another kind in the same place",
         [](Level& l) { l.h.fiender[0].sort = 2; },
         {"enemy removed: Zombie at (56, 70)", "enemy added: Bat at (56, 70)"}},
        {"the same enemies in other slots",
         [](Level& l) { std::swap(l.h.fiender[0], l.h.fiender[1]); },
         {"enemy slots: the same enemies in another order"}},
        {"kinds chosen and dropped",
         [](Level& l) {
             // Flag 3 going from 0 to 1 is a kind chosen, and flag 0 going from 1 to 0 a kind
             // dropped. Flag 4 becomes 7, which is neither 0 nor 1, so it is told as a raw value
             // and not as a choice.
             l.h.vald_fiende[0] = 0;
             l.h.vald_fiende[3] = 1;
             l.h.vald_fiende[4] = 7;
         },
         {"enemy kind chosen: Fishman", "enemy kind no longer chosen: Zombie",
          "chosen_enemy_kinds, the flag of Tentacel: 0 -> 7"}},
        {"the tileset", [](Level& l) { l.h.tileset = 3; }, {"tileset: 1 (Wood) -> 3 (Cave)"}},
        {"a field the editor carries unseen",
         [](Level& l) { l.h.exits[0].x = 3; },
         {"exits: the bytes differ (offsets 433-652)"}},
    };
    for (const Case& c : cases) {
        // The base is built anew for each case, so no change carries over into the next one.
        Level b = base_level();
        c.change(b);
        EXPECT_EQ(diff_of(base_level(), b), c.lines) << c.name;
    }
}

TEST(LevelDiff, LevelsOfOtherSizesAreComparedInTheirCommonPart) {
    Level wider(24, 8, 1);
    // Copying the header brings over the tileset, hero and enemies, so that only size and cells
    // differ. It also brings the size 20 x 10, which is why width and height must be set back to
    // 24 x 8 afterwards.
    wider.h = base_level().h;
    wider.h.bredd = 24;
    wider.h.hojd = 8;
    // The common part is the smaller width by the smaller height, 20 x 8, so cell 19 of row 7 is
    // its last cell. Cell 22 of row 0 is outside it and must give no line.
    wider.cell(19, 7) = 3;  // in the common part
    wider.cell(22, 0) = 3;  // beyond the old level's right edge
    EXPECT_EQ(diff_of(base_level(), wider),
              (std::vector<std::string>{
                  "size: 20 x 10 -> 24 x 8 cells; the cells of the common 20 x 8 are compared",
                  "cell 19, row 7: 0 -> 3"}));
}

TEST(LevelDiff, BytesTheEditorPassesOverStillCount) {
    // The levels are equal in header and grid. Just the number of bytes after the grid is told,
    // not what they are.
    EXPECT_EQ(diff_of(base_level(), base_level(), {1, 2, 3}),
              (std::vector<std::string>{"bytes after the grid: 0 -> 3"}));
    Bytes a = base_level().bytes(), b = a;
    // diff_of can only add bytes, so the comparison is written out here. The cut takes the last
    // five cells of the bottom row. They are read as tile 0, which is what the base holds there,
    // so no cell lines appear, just the count of missing cells.
    b.resize(b.size() - 5);
    vmp::StoredLevel la, lb;
    ASSERT_TRUE(vmp::stored_level(a, la) && vmp::stored_level(b, lb));
    EXPECT_EQ(vmp::diff_lines(vmp::compare_levels(la, a, lb, b)),
              (std::vector<std::string>{"cells missing at the file's end (read as tile 0): 0 -> 5"}));
}

// The tool in a scratch copy of the game, as the other vmptool tests run it.
class Diff : public vmptool_test::VmpTool {};

TEST_F(Diff, ExitsAsDiffDoes) {
    // The statuses follow the diff program: 0 for no differences, 1 for some, 2 for trouble. Two
    // files with the same contents under different names must give 0 and print nothing.
    base_level().write(at("a.vmp"));
    base_level().write(at("same.vmp"));
    Level b = base_level();
    b.cell(0, 0) = 1;
    b.write(at("b.vmp"));
    // The editor loads a header cut short as long as its size is there, the rest read as 0.
    Bytes cut = base_level().bytes();
    // 100 of the header's 675 bytes are kept, so 575 are missing along with the 200 cells. The
    // chosen flags lie past the cut and read as 0, which is why both kinds appear as dropped,
    // while size, tileset, hero and enemies still match.
    cut.resize(100);
    support::write_bytes(at("cut.vmp"), cut);
    // Five bytes reach just into the width at offset 4: its first byte, 20, is there and the
    // height reads as 0. A level of 20 x 0 cells is refused, and 675 - 5 gives the 670 bytes of
    // the message.
    cut.resize(5);
    support::write_bytes(at("short.vmp"), cut);
    Level huge = base_level();
    huge.h.bredd = 3000;
    huge.write(at("huge.vmp"));
    // out is compared whole, while err need only occur somewhere in what the tool writes to
    // stderr.
    struct Case {
        std::string a, b;
        int status;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {"a.vmp", "same.vmp", 0, "", ""},
        {"a.vmp", "b.vmp", 1, "cell 0, row 0: 0 -> 1\n", ""},
        {"a.vmp", "cut.vmp", 1,
         "enemy kind no longer chosen: Zombie\nenemy kind no longer chosen: Bat\n"
         "header bytes missing at the file's end (read as 0): 0 -> 575\n"
         "cells missing at the file's end (read as tile 0): 0 -> 200\n",
         ""},
        {"a.vmp", "short.vmp", 2, "",
         "short.vmp: not a level: offset 5 (header): the file ends 670 bytes short of the 675-byte header; "
         "offset 4 (width, height): 20 x 0 cells."},
        {"huge.vmp", "a.vmp", 2, "", "huge.vmp: not a level: offset 4 (width, height): 3000 x 10 cells."},
        {"a.vmp", "missing.vmp", 2, "", "missing.vmp"},
    };
    for (const Case& c : cases) {
        const support::Outcome o = tool({"diff", c.a, c.b});
        EXPECT_EQ(o.status, c.status) << c.a << " " << c.b << ": " << o.err;
        EXPECT_EQ(o.out, c.out) << c.b;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
}

TEST_F(Diff, JsonHoldsTheSameDifferences) {
    // b's grid is built 22 wide, then its header is replaced by a's, so width and tileset have to
    // be set again before the other changes. What a and b share after that is the height, the
    // Zombie and the hero's x.
    Level a = base_level(), b(22, 10, 3);
    b.h = a.h;
    b.h.bredd = 22;
    b.h.tileset = 3;
    b.h.starty = 42;
    b.h.fiender[1].xkord = 100;
    b.h.vald_fiende[3] = 1;
    b.cell(4, 5) = 7;
    a.write(at("a.vmp"));
    b.write(at("b.vmp"));
    const support::Outcome o = tool({"diff", "a.vmp", "b.vmp", "--json"});
    ASSERT_EQ(o.status, 1) << o.err;
    const nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["same"], false);
    EXPECT_EQ(j["size"]["a"], (nlohmann::json{{"width", 20}, {"height", 10}}));
    // The compared size is again the smaller of each measure: 20 of 20 and 22 columns, and the 10
    // rows both have.
    EXPECT_EQ(j["size"]["compared"], (nlohmann::json{{"width", 20}, {"height", 10}}));
    EXPECT_EQ(j["tileset"]["b"]["name"], "Cave");
    EXPECT_EQ(j["hero"]["b"], (nlohmann::json{{"x", 14}, {"y", 42}}));
    EXPECT_EQ(j["enemy_kinds"]["chosen"], nlohmann::json::parse(R"([{"number": 4, "name": "Fishman"}])"));
    EXPECT_EQ(j["enemies"],
              nlohmann::json::parse(R"([{"change": "moved", "kind": {"number": 2, "name": "Bat"},
                                                       "from": {"x": 150, "y": 14}, "to": {"x": 100, "y": 14}}])"));
    EXPECT_EQ(j["cells"],
              nlohmann::json::parse(R"([{"x0": 4, "x1": 4, "y0": 5, "y1": 5, "before": 0, "after": 7}])"));
    // The list for differences without a key of their own must be empty: each change made above is
    // told under its own key, and none of them a second time here.
    EXPECT_EQ(j["other"], nlohmann::json::array());
}

// The picture is B as render draws it but where something is marked: a frame round each changed
// cell and each enemy added, and where an enemy that moved stood in A.
TEST_F(Diff, ThePictureMarksTheChangedCellsOnB) {
    Level a = vmptool_test::small_level(), b = a;
    b.cell(12, 8) = 40;
    b.h.fiender[0].xkord = 200;  // the Zombie, from (10, 10)
    b.enemy(2, 2, 100, 70);      // a Bat added
    b.h.antalfiender = 3;
    a.write(at("a.vmp"));
    b.write(at("b.vmp"));
    // The plain picture of B is the reference: wherever the diff's picture has no mark, its pixels
    // must equal this one's.
    ASSERT_EQ(tool({"render", "b.vmp", "-o", "b.png"}).status, 0);
    const support::Outcome o = tool({"diff", "a.vmp", "b.vmp", "--png", "d.png"});
    ASSERT_EQ(o.status, 1) << o.err;
    const support::IndexedPicture plain = support::read_indexed_png(at("b.png")),
                                  marked = support::read_indexed_png(at("d.png"));
    ASSERT_EQ(marked.width, plain.width);
    ASSERT_EQ(marked.height, plain.height);
    // Pixels are compared below as palette indices. That means something only if the same index is
    // the same colour in both pictures, so the palettes are compared first.
    ASSERT_EQ(marked.palette, plain.palette);

    // The changed cell's 14 x 14 square: its outer two rings in one colour, the tile inside.
    const int left = 12 * 14, top = 8 * 14;
    const unsigned char mark = marked.at(left, top);
    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x) {
            // Columns and rows 0, 1, 12 and 13 form the frame, which leaves the middle 10 x 10
            // pixels of the tile as render drew them.
            const bool ring = x < 2 || y < 2 || x > 11 || y > 11;
            EXPECT_EQ(marked.at(left + x, top + y), ring ? mark : plain.at(left + x, top + y))
                << x << "," << y;
        }
    // The index is looked up in the palette to judge the colour itself: red and blue must each be
    // more than 100 above green.
    const auto& c = marked.palette[mark];
    EXPECT_GT(c[0], c[1] + 100) << "magenta";
    EXPECT_GT(c[2], c[1] + 100) << "magenta";
    // Where the Zombie stood, the corner of its box in another colour.
    const unsigned char old = marked.at(10, 10);
    // The old place of a moved enemy must be seen against the picture and also told apart from the
    // marks for things changed or added.
    EXPECT_NE(old, plain.at(10, 10));
    EXPECT_NE(old, mark);
    // The Bat added: its box in the changed cells' colour, its sprite inside as drawn.
    EXPECT_EQ(marked.at(100, 70), mark);
    EXPECT_EQ(marked.at(100, 75), mark) << "its left side";
    EXPECT_EQ(marked.at(105, 70), mark) << "its top";
    EXPECT_EQ(marked.at(104, 75), plain.at(104, 75)) << "inside it";
    // Nothing else is touched far from the marks.
    for (int y = 0; y < 14 * 10; ++y)
        for (int x = 14 * 15; x < 14 * 20; ++x)
            if (!(y < 120 && x < 260)) {
                // The part skipped, above 120 and left of 260, is where the Zombie now stands at x
                // 200. What remains is the right edge and the bottom strip. ASSERT stops at the
                // first wrong pixel and so avoids thousands of messages.
                ASSERT_EQ(marked.at(x, y), plain.at(x, y)) << x << "," << y;
            }
}

// The page holds both pictures as they render draws them, inline, and names nothing outside
// itself; a name that is HTML is text on it. (tests/web opens it in a browser.)
TEST_F(Diff, ThePageHoldsBothPicturesAndNothingFromOutside) {
    Level a = base_level(), b = a;
    b.cell(3, 4) = 9;
    b.h.startx = 42;
    a.write(at("a.vmp"));
    // The file name is itself a tag, so the page has to escape it wherever it shows it; unescaped,
    // it would turn the text after it bold.
    b.write(at("<b>.vmp"));
    const support::Outcome o = tool({"diff", "a.vmp", "<b>.vmp", "--html", "page.html"});
    ASSERT_EQ(o.status, 1) << o.err;
    const std::string page = support::read_text(at("page.html"));
    ASSERT_EQ(tool({"render", "a.vmp", "-o", "a.png"}).status, 0);
    ASSERT_EQ(tool({"render", "<b>.vmp", "-o", "b.png"}).status, 0);
    // Builds the text the page must hold for a picture, with a base64 encoder of its own, so the
    // tool's encoder is tested against separate code.
    const auto data_uri = [&](const char* png) {
        const Bytes bytes = support::read_bytes(at(png));
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string text = "data:image/png;base64,";
        for (size_t i = 0; i < bytes.size(); i += 3) {
            // Up to three bytes are packed into 24 bits and cut into four digits of 6 bits. Bytes
            // missing at the end count as 0 and their digits become '='. A single last byte 0x41
            // gives 0x410000, digits 16 and 16, so "QQ==".
            unsigned n = unsigned(bytes[i]) << 16;
            if (i + 1 < bytes.size()) n |= unsigned(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size()) n |= bytes[i + 2];
            text += digits[n >> 18 & 63];
            text += digits[n >> 12 & 63];
            text += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
            text += i + 2 < bytes.size() ? digits[n & 63] : '=';
        }
        return text;
    };
    EXPECT_NE(page.find("src=\"" + data_uri("a.png") + "\""), std::string::npos);
    EXPECT_NE(page.find("src=\"" + data_uri("b.png") + "\""), std::string::npos);
    // The words are searched for in the whole page, so even an address that is never fetched, such
    // as an SVG namespace, would fail here.
    for (const char* outside : {"http:", "https:", "src=\"//", "src=\"file", "<link", "@import", "url("})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&lt;b&gt;.vmp"), std::string::npos);
    EXPECT_NE(page.find("hero start: (14, 28) -&gt; (42, 28)"), std::string::npos);
    // Cell 3 of row 4 is marked in pixels: 3 x 14 = 42 across and 4 x 14 = 56 down, one 14 x 14
    // cell in size.
    EXPECT_NE(
        page.find("<rect class=\"cell\" data-mark=\"-1\" x=\"42\" y=\"56\" width=\"14\" height=\"14\"/>"),
        std::string::npos);

    // Without the game's files there are no pictures: trouble, and no page.
    fs::remove_all(at("graphics"));
    // With --html, missing art counts as trouble, status 2, although the levels themselves could
    // be read and do differ. The page must not be left behind without its pictures.
    const support::Outcome none = tool({"diff", "a.vmp", "<b>.vmp", "--html", "none.html"});
    EXPECT_EQ(none.status, 2);
    EXPECT_FALSE(fs::exists(at("none.html")));
}

}  // namespace
