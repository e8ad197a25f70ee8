// The text mode's bitmap font, and the text screen as the window shows it: each cell's
// glyph from the font in the cell's colours, pixel for pixel.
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

TEST(ConsoleFont, TheTextScreenIsEachCellsGlyphInItsColours) {
    auto m = std::make_unique<pc::Machine>();
    m->console.clear(0x10);  // the menu's blue background, black text
    m->console.cursor_shape = _NOCURSOR;
    const std::string lines[] = {"Veldrune", "1: New map", "Mapname: lev1.vmp"};
    int y = 10;
    for (const std::string& line : lines) {
        m->console.x = 30;
        m->console.y = y++;
        m->console.attr = 0x10;
        for (char c : line) m->console.put(c);
    }
    m->console.x = 1;
    m->console.y = 25;
    m->console.attr = 0x4E;  // yellow on red, in the corner
    m->console.put('#');

    present::Picture picture;
    ASSERT_TRUE(picture.refresh(*m, 0));
    ASSERT_FALSE(picture.graphics());
    ASSERT_EQ(picture.width(), 640);
    ASSERT_EQ(picture.height(), 400);

    pc::Vga vga;
    vga.load_default_palette();
    for (int py = 0; py < 400; ++py) {
        for (int px = 0; px < 640; ++px) {
            const pc::Cell& cell = m->console.cells[py / kCellH][px / kCellW];
            const bool lit =
                kConsoleFont[static_cast<uint8_t>(cell.ch)][py % kCellH] & (0x80 >> (px % kCellW));
            const uint32_t want = vga.argb(static_cast<uint8_t>(lit ? cell.attr & 15 : cell.attr >> 4));
            ASSERT_EQ(picture.pixels()[py * 640 + px], want) << "pixel " << px << ", " << py;
        }
    }
}

}  // namespace
