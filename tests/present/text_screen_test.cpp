// The text console as VGA text mode draws it: glyphs in their cells' colours, the cursor's
// underline or block that blinks, and only the changed rows of cells reported.
#include "platform/present/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace present;

// A glyph as a picture: '#' is a lit pixel.
std::array<uint8_t, kCellH> glyph(const std::vector<std::string>& rows) {
    std::array<uint8_t, kCellH> g{};
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#') g[y] |= uint8_t(0x80 >> x);
    return g;
}

GlyphAtlas test_glyphs() {
    GlyphAtlas atlas{};
    atlas['A'] = glyph({"", "", "...##...", "..#..#..", ".#....#.", ".######.", ".#....#.", ".#....#."});
    return atlas;
}

// The cell at (col, row), from 0, as a picture: 'f' its foreground colour, '.' its background.
std::vector<std::string> cell_picture(const std::vector<uint32_t>& px, int col, int row, uint32_t fg,
                                      uint32_t bg) {
    std::vector<std::string> out;
    for (int y = 0; y < kCellH; ++y) {
        std::string line;
        for (int x = 0; x < kCellW; ++x) {
            uint32_t p = px[size_t(row * kCellH + y) * kTextW + col * kCellW + x];
            line += p == fg ? 'f' : p == bg ? '.' : '?';
        }
        out.push_back(line);
    }
    return out;
}

TEST(TextScreen, GlyphsInTheirCellsColours) {
    pc::TextConsole con;
    con.cells[2][3] = pc::Cell{'A', 0x1E};  // yellow on blue
    std::vector<uint32_t> px(size_t(kTextW) * kTextH, 0);
    Region changed;
    ASSERT_TRUE(draw_text_screen(con, test_glyphs(), false, true, px.data(), &changed));
    EXPECT_EQ(changed, Region::all(kTextW, kTextH));
    const auto& c = text_colours();
    const std::vector<std::string> want = {
        "........", "........", "...ff...", "..f..f..", ".f....f.", ".ffffff.", ".f....f.", ".f....f.",
        "........", "........", "........", "........", "........", "........", "........", "........"};
    EXPECT_EQ(cell_picture(px, 3, 2, c[14], c[1]), want);
    // The blank cells around it: the console's light grey on black.
    EXPECT_EQ(cell_picture(px, 4, 2, c[7], c[0]), std::vector<std::string>(kCellH, "........"));
}

TEST(TextScreen, CursorShapes) {
    struct Case {
        int shape;
        bool shown;
        int first_row, last_row;  // lit rows of the cell, -1 for none
    };
    for (Case k : {Case{_NORMALCURSOR, true, 13, 14}, Case{_SOLIDCURSOR, true, 0, 15},
                   Case{_NORMALCURSOR, false, -1, -1}}) {
        pc::TextConsole con;
        con.cursor_shape = k.shape;
        con.x = 10, con.y = 4;
        con.cells[3][9].attr = 0x4F;  // white on red
        std::vector<uint32_t> px(size_t(kTextW) * kTextH, 0);
        Region changed;
        draw_text_screen(con, test_glyphs(), k.shown, true, px.data(), &changed);
        const auto& c = text_colours();
        const auto cell = cell_picture(px, 9, 3, c[15], c[4]);
        for (int y = 0; y < kCellH; ++y)
            EXPECT_EQ(cell[y], y >= k.first_row && y <= k.last_row ? "ffffffff" : "........")
                << "shape " << k.shape << " row " << y;
    }
}

TEST(TextScreen, CursorBlinksEverySixteenFramesAndOnlyInsideTheScreen) {
    pc::TextConsole con;
    for (uint64_t f = 0; f < 64; ++f) EXPECT_EQ(cursor_shown(con, f), (f / 16) % 2 == 0) << f;
    con.cursor_shape = _NOCURSOR;
    EXPECT_FALSE(cursor_shown(con, 0));
    con.cursor_shape = _NORMALCURSOR;
    for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
        con.x = x, con.y = y;
        EXPECT_FALSE(cursor_shown(con, 0)) << x << ", " << y;
    }
}

TEST(TextScreen, ReportsOnlyTheCellsThatChanged) {
    pc::TextConsole con;
    const GlyphAtlas glyphs = test_glyphs();
    std::vector<uint32_t> px(size_t(kTextW) * kTextH, 0);
    Region changed;
    ASSERT_TRUE(draw_text_screen(con, glyphs, false, true, px.data(), &changed));
    EXPECT_FALSE(draw_text_screen(con, glyphs, false, false, px.data(), &changed));

    struct Case {
        int row, col;
        char ch;
        uint8_t attr;
    };
    // One cell; two cells far apart on two rows; a space whose new colour shows only as background.
    for (const auto& cells : {std::vector<Case>{{5, 3, 'A', 0x07}},
                              {{7, 79, 'A', 0x07}, {9, 0, 'A', 0x1F}},
                              {{24, 40, ' ', 0x70}}}) {
        Region want;
        for (Case c : cells) {
            con.cells[c.row][c.col] = pc::Cell{c.ch, c.attr};
            want.add(Region{c.row * kCellH, c.row * kCellH + kCellH - 1, c.col * kCellW,
                            c.col * kCellW + kCellW - 1});
        }
        ASSERT_TRUE(draw_text_screen(con, glyphs, false, false, px.data(), &changed));
        EXPECT_EQ(changed, want) << cells[0].row << ", " << cells[0].col;
        std::vector<uint32_t> full(px.size(), 0);
        draw_text_screen(con, glyphs, false, true, full.data(), &changed);
        EXPECT_TRUE(px == full) << cells[0].row << ", " << cells[0].col;
    }

    // The cursor's blink changes its cell alone.
    con.x = 2, con.y = 20;
    ASSERT_TRUE(draw_text_screen(con, glyphs, true, false, px.data(), &changed));
    EXPECT_EQ(changed, (Region{19 * kCellH, 20 * kCellH - 1, kCellW, 2 * kCellW - 1}));
}

}  // namespace
