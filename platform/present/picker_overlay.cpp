/*
 * Draws the level list as a text-mode box over a copy of the current picture, and maps a pointer
 * position back to a list row. A frame is composed by bringing the picture to the overlay's size
 * and then painting the box on top in character cells. Drawing and hit testing share the same cell
 * constants, so a change to the layout moves both together. The picker's state is read here, not
 * changed.
 */
#include "platform/present/picker_overlay.h"

#include <algorithm>
#include <cstring>

#include "platform/present/console_font.h"
#include "platform/present/text_screen.h"

namespace present {

namespace {

// The box in cells: columns kLeft..kRight, rows kTop..kBottom (from 0).
constexpr int kLeft = 8, kRight = 71, kTop = 1, kBottom = 23;
// The list may have at most 19 rows (3 to 21), or it would run into the key help on row 22.
constexpr int kListTop = kTop + 2;
constexpr int kInner = kRight - kLeft - 3;  // characters a list line holds

// Text colours by their number.
enum : uint8_t { black = 0, cyan = 3, grey = 7, dark_grey = 8, yellow = 14, white = 15 };

// Paints the whole cell, background included, so whatever was there is replaced. Nothing is
// clipped: the cell must lie inside the overlay.
void put_char(uint32_t* pixels, int col, int row, unsigned char ch, uint8_t fg, uint8_t bg) {
    const auto& colours = text_colours();
    const auto& glyph = kConsoleFont[ch];
    for (int gy = 0; gy < kCellH; ++gy) {
        uint32_t* at = pixels + static_cast<size_t>(row * kCellH + gy) * kOverlayW + col * kCellW;
        for (int gx = 0; gx < kCellW; ++gx) at[gx] = (glyph[gy] & (0x80 >> gx)) ? colours[fg] : colours[bg];
    }
}

// Fills exactly `width` cells: longer text is cut and shorter text padded with spaces, which
// carries a marked row's background across the box.
void put_text(uint32_t* pixels, int col, int row, const std::string& text, uint8_t fg, uint8_t bg,
              int width) {
    for (int i = 0; i < width; ++i)
        put_char(pixels, col + i, row, i < static_cast<int>(text.size()) ? text[i] : ' ', fg, bg);
}

std::string fit(std::string text, int width) {
    // At width 60, a text of 61 bytes keeps its first 58 and gains the two dots.
    if (static_cast<int>(text.size()) > width) text = text.substr(0, std::max(0, width - 2)) + "..";
    return text;
}

}  // namespace

std::string picker_label(const pc::LevelChoice& level, int width) {
    std::string dos = level.path;
    for (char& c : dos)
        if (c == '/') c = '\\';
    std::string text = level.path;
    if (level.typed.empty()) text += "  (" + level.why + ")";
    else if (level.typed != dos) text += "  as " + level.typed;
    return fit(text, width);
}

// Later steps overwrite earlier ones: the title replaces part of the top edge, and the arrows part
// of the right one, so the frame has to come first.
void draw_level_picker(const pc::LevelPicker& picker, uint32_t* pixels) {
    // The frame: double lines, CP437's box characters.
    for (int row = kTop; row <= kBottom; ++row)
        for (int col = kLeft; col <= kRight; ++col) {
            unsigned char ch = ' ';
            const bool edge_row = row == kTop || row == kBottom, edge_col = col == kLeft || col == kRight;
            if (edge_row && edge_col)
                ch = row == kTop ? (col == kLeft ? 0xC9 : 0xBB) : (col == kLeft ? 0xC8 : 0xBC);
            else if (edge_row) ch = 0xCD;
            else if (edge_col) ch = 0xBA;
            put_char(pixels, col, row, ch, grey, black);
        }
    const std::string title = " Open a level ";
    // The title's 14 characters start at (80 - 14) / 2 = 33 and end at 46, centred between columns
    // 8 and 71.
    put_text(pixels, (kLeft + kRight + 1 - static_cast<int>(title.size())) / 2, kTop, title, yellow, black,
             static_cast<int>(title.size()));

    const auto& levels = picker.levels();
    if (levels.empty())
        put_text(pixels, kLeft + 2, kListTop, "No levels (.vmp) in the game folder.", grey, black, kInner);
    for (int r = 0; r < pc::LevelPicker::kRows; ++r) {
        const int i = picker.top() + r;
        if (i >= static_cast<int>(levels.size())) break;
        const bool marked = i == picker.marked();
        const bool can = !levels[i].typed.empty();
        // A level that cannot be opened stays dark grey even when marked; its bar is then grey
        // instead of cyan.
        const uint8_t fg = marked ? (can ? black : dark_grey) : (can ? white : dark_grey);
        const uint8_t bg = marked ? (can ? cyan : grey) : black;
        // The leading space and up to 60 label characters are padded to 62 cells, filling columns
        // 9 to 70 between the borders.
        put_text(pixels, kLeft + 1, kListTop + r, " " + picker_label(levels[i], kInner), fg, bg, kInner + 2);
    }
    // More above or below: arrows on the right edge.
    if (picker.top() > 0) put_char(pixels, kRight, kListTop, 0x18, yellow, black);
    if (picker.top() + pc::LevelPicker::kRows < static_cast<int>(levels.size()))
        put_char(pixels, kRight, kListTop + pc::LevelPicker::kRows - 1, 0x19, yellow, black);
    put_text(pixels, kLeft + 2, kBottom - 1, "Arrows, PgUp, PgDn: choose   Enter: open   Esc: close", grey,
             black, kInner);
}

void compose_picker_frame(const Picture& picture, const pc::LevelPicker& picker, std::vector<uint32_t>& out) {
    out.resize(static_cast<size_t>(kOverlayW) * kOverlayH);
    const uint32_t* src = picture.pixels();
    if (picture.width() == kOverlayW && picture.height() == kOverlayH) {
        std::memcpy(out.data(), src, out.size() * 4);
    } else {
        // Nearest-neighbour to the frame's size (the graphics picture doubles exactly).
        const int sw = picture.width(), sh = picture.height();
        for (int y = 0; y < kOverlayH; ++y) {
            // Multiplying before dividing keeps the fraction until the end, and as y is below
            // kOverlayH the row stays below sh.
            const uint32_t* row = src + static_cast<size_t>(y * sh / kOverlayH) * sw;
            uint32_t* to = out.data() + static_cast<size_t>(y) * kOverlayW;
            for (int x = 0; x < kOverlayW; ++x) to[x] = row[x * sw / kOverlayW];
        }
    }
    draw_level_picker(picker, out.data());
}

// The result counts from the top of the visible list, so picker.top() must be added to get a
// level's index. With 16-pixel rows, y = 50 is cell row 3 and gives 0. The borders give -1, but a
// blank row below a short list still gives its number.
int picker_row_at(int x, int y) {
    const int col = x / kCellW, row = y / kCellH;
    if (x < 0 || y < 0 || col <= kLeft || col >= kRight) return -1;
    const int r = row - kListTop;
    return r >= 0 && r < pc::LevelPicker::kRows ? r : -1;
}

}  // namespace present
