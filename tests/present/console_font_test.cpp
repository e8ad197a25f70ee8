// The text mode's bitmap font, and that the window's text screen is drawn in it.
#include "platform/present/console_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "platform/present/picture.h"

namespace {

using present::kCellH;
using present::kCellW;
using present::kConsoleFont;

bool blank(const std::array<uint8_t, kCellH>& glyph) {
    for (uint8_t row : glyph)
        if (row) return false;
    return true;
}

TEST(ConsoleFont, EveryPrintableCharacterHasAGlyphOfItsOwn) {
    std::set<std::array<uint8_t, kCellH>> seen;
    for (int c = '!'; c <= '~'; ++c) {
        EXPECT_FALSE(blank(kConsoleFont[c])) << char(c);
        EXPECT_TRUE(seen.insert(kConsoleFont[c]).second) << char(c) << " looks like another character";
    }
    EXPECT_TRUE(blank(kConsoleFont[' ']));
    EXPECT_TRUE(blank(kConsoleFont[0]));
    // Code page 437 in the upper half: a line across the whole cell (C4h), a full block (DBh).
    int full_rows = 0;
    for (uint8_t row : kConsoleFont[0xC4]) full_rows += row == 0xFF;
    EXPECT_EQ(full_rows, 1);
    for (uint8_t row : kConsoleFont[0xDB]) EXPECT_EQ(row, 0xFF);
}

// How cells are drawn is text_screen_test's; here, that the window's picture draws them in
// this font: two cells, each pixel lit where the font's glyph is.
TEST(ConsoleFont, TheWindowsTextScreenIsDrawnInThisFont) {
    auto m = std::make_unique<pc::Machine>();
    m->console.clear(0x10);  // the menu's blue background, black text
    m->console.cursor_shape = _NOCURSOR;
    m->console.x = 30;
    m->console.y = 10;
    m->console.attr = 0x10;
    m->console.put('V');
    m->console.x = 1;
    m->console.y = 25;
    m->console.attr = 0x4E;  // yellow on red, in the corner
    m->console.put('#');

    present::Picture picture;
    ASSERT_TRUE(picture.refresh(*m, 0));
    ASSERT_FALSE(picture.graphics());
    ASSERT_EQ(picture.width(), 640);
    const auto& colours = present::text_colours();
    struct Cell {
        int col, row;
        char ch;
        uint32_t fg, bg;
    };
    for (const Cell& c :
         {Cell{29, 9, 'V', colours[0], colours[1]}, Cell{0, 24, '#', colours[14], colours[4]}}) {
        for (int y = 0; y < kCellH; ++y) {
            for (int x = 0; x < kCellW; ++x) {
                const bool lit = kConsoleFont[static_cast<uint8_t>(c.ch)][y] & (0x80 >> x);
                const int px = c.col * kCellW + x, py = c.row * kCellH + y;
                ASSERT_EQ(picture.pixels()[py * 640 + px], lit ? c.fg : c.bg)
                    << c.ch << " at " << x << ", " << y;
            }
        }
    }
}

}  // namespace
