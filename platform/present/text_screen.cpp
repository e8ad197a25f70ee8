/*
 * Draws the console one row of cells at a time into a scratch block and compares that with the
 * caller's pixels, which thus serve as the record of what was last drawn. The cursor's blink phase
 * is worked out separately and handed to the drawing as a flag.
 */
#include "text_screen.h"

#include <algorithm>
#include <cstring>

namespace present {

namespace {

constexpr int kCursorTop = 13, kCursorBottom = 14;  // the underline's rows within the cell

}  // namespace

// The text colours are the default palette's first 16 entries.
const std::array<uint32_t, 16>& text_colours() {
    static const std::array<uint32_t, 16> colours = [] {
        static pc::Vga vga;
        vga.load_default_palette();
        std::array<uint32_t, 16> c{};
        for (int i = 0; i < 16; ++i) c[i] = vga.argb(static_cast<uint8_t>(i));
        return c;
    }();
    return colours;
}

bool cursor_shown(const pc::TextConsole& con, uint64_t retraces) {
    // The cursor position counts from 1. draw_text_screen indexes cells with x - 1 unchecked, so
    // its `cursor` flag may be true only when this test holds.
    bool in_cell = con.x >= 1 && con.x <= pc::kTextCols && con.y >= 1 && con.y <= pc::kTextRows;
    return con.cursor_shape != _NOCURSOR && in_cell && (retraces / pc::kCursorBlinkFrames) % 2 == 0;
}

namespace {

// Whether cell column `col` of a row of cells differs between two kTextW-wide pictures.
bool cell_differs(const uint32_t* a, const uint32_t* b, int col) {
    for (int gy = 0; gy < kCellH; ++gy)
        if (std::memcmp(a + gy * kTextW + col * kCellW, b + gy * kTextW + col * kCellW, kCellW * 4) != 0)
            return true;
    return false;
}

}  // namespace

bool draw_text_screen(const pc::TextConsole& con, const GlyphAtlas& glyphs, bool cursor, bool all,
                      uint32_t* pixels, Region* changed) {
    const auto& colours = text_colours();
    Region found;
    std::array<uint32_t, kTextW * kCellH> block;
    for (int row = 0; row < pc::kTextRows; ++row) {
        for (int col = 0; col < pc::kTextCols; ++col) {
            const pc::Cell& cell = con.cells[row][col];
            // Low four bits are the foreground, high four the background: 0x1E draws colour 14 on
            // colour 1. Bit 7 is part of the background, not a blink flag.
            uint32_t fg = colours[cell.attr & 15], bg = colours[cell.attr >> 4 & 15];
            // Without the cast, codes above 127 would index below the table where char is signed.
            const auto& glyph = glyphs[static_cast<uint8_t>(cell.ch)];
            for (int gy = 0; gy < kCellH; ++gy) {
                uint32_t* out = block.data() + gy * kTextW + col * kCellW;
                for (int gx = 0; gx < kCellW; ++gx) out[gx] = (glyph[gy] & (0x80 >> gx)) ? fg : bg;
            }
        }
        // Drawn into the block before the comparison, so a cursor that appears, moves or goes out
        // counts as an ordinary cell difference.
        if (cursor && row == con.y - 1) {
            uint32_t fg = colours[con.cells[row][con.x - 1].attr & 15];
            bool solid = con.cursor_shape == _SOLIDCURSOR;
            for (int gy = solid ? 0 : kCursorTop; gy <= (solid ? kCellH - 1 : kCursorBottom); ++gy) {
                uint32_t* out = block.data() + gy * kTextW + (con.x - 1) * kCellW;
                std::fill(out, out + kCellW, fg);
            }
        }
        uint32_t* at = pixels + row * kCellH * kTextW;
        if (all || std::memcmp(at, block.data(), sizeof block) != 0) {
            int first = 0, last = pc::kTextCols - 1;
            // These searches have no bounds check: they end because the memcmp above found a
            // difference. Under `all` the row may be identical, so they must be skipped and the
            // full width reported.
            if (!all) {
                while (!cell_differs(at, block.data(), first)) ++first;
                while (!cell_differs(at, block.data(), last)) --last;
            }
            std::memcpy(at, block.data(), sizeof block);
            found.add(
                Region{row * kCellH, row * kCellH + kCellH - 1, first * kCellW, last * kCellW + kCellW - 1});
        }
    }
    if (found.empty()) return false;
    *changed = found;
    return true;
}

}  // namespace present
