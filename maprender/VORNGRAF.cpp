#include "VORNGRAF.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "platform/dos.h"

namespace {

constexpr INT16 BLOCK_COLUMNS = 23;
constexpr INT16 BLOCK_ROWS = 12;

// One square of a single colour, refilled only when the colour changes: a level without tile
// graphics draws mostly the same few colours frame after frame.
std::array<UINT8, TILE_BYTES> square;
INT16 square_colour = -1;

UINT8* colour_square(UINT8 colour) {
    if (square_colour != colour) {
        square.fill(colour);
        square_colour = colour;
    }
    return square.data();
}

}  // namespace

void clip_to_view() {
    Ymax = VIEW_Y + VIEW_H;
    Ymin = VIEW_Y;
    Xmax = VIEW_X + VIEW_W;
    Xmin = VIEW_X;
}

void draw_tile(INT16 x, INT16 y, INT16 n, UINT16 vart) {
    UINT8* pixels;
    if (tile != nullptr && n >= 0 && n < AntalTiles) pixels = tile + n * TILE_BYTES;
    else pixels = colour_square(static_cast<UINT8>(n));
    Put_SolidSprite(x, y, pixels, TILE_SIDE, TILE_SIDE, vart);
}

void drawmap(INT16 xkord, INT16 ykord, UINT16 vart) {
    // Signed divisions truncate toward zero; the offsets then take the scroll's sign, which
    // keeps every cell at 14p - xkord + 9 whatever the sign of the scroll.
    const INT16 X = xkord / TILE_SIDE;
    const INT16 Y = ykord / TILE_SIDE;
    const INT16 ox = xkord % TILE_SIDE;
    const INT16 oy = ykord % TILE_SIDE;

    // Only the part of the block that lies on the map: cells off the grid are never read.
    const int first_i = X < 0 ? -X : 0;
    const int end_i = kartbredd - X < BLOCK_COLUMNS ? kartbredd - X : BLOCK_COLUMNS;
    const int first_j = Y < 0 ? -Y : 0;
    const int end_j = karthojd - Y < BLOCK_ROWS ? karthojd - Y : BLOCK_ROWS;
    if (first_i >= end_i || first_j >= end_j) return;

    for (int i = first_i; i < end_i; i++) {
        const INT16 sx = static_cast<INT16>(TILE_SIDE * i - ox + VIEW_X);
        const UINT8* cell = map + (Y + first_j) * kartbredd + (X + i);
        for (int j = first_j; j < end_j; j++, cell += kartbredd)
            draw_tile(sx, static_cast<INT16>(TILE_SIDE * j - oy + VIEW_Y), *cell, vart);
    }
}

void maptile(INT16 x, INT16 y, INT16& tile_x, INT16& tile_y) {
    const INT16 vx = static_cast<INT16>(x - VIEW_X);
    const INT16 vy = static_cast<INT16>(y - VIEW_Y);
    tile_x = vx / TILE_SIDE;  // truncates toward zero, as (v - v % 14) / 14
    tile_y = vy / TILE_SIDE;
}

void load_info(char* name, fiendeinfo& temp) {
    std::strcat(name, ".nfo");
    FILE* file = dos_fopen(name, "rb");
    if (file == nullptr) error(name, 1);
    // Byte-wise, so a short file fills exactly its leading bytes and leaves the rest.
    std::fread(&temp, 1, sizeof temp, file);
    std::fclose(file);
}
