/*
 * Builds a repeatable map scene and composes the same frame from it in two ways, with the editor's
 * own drawing functions and with SDL blits. Both read the map, the objects and the sprites from
 * the editor's globals, so load_scene has to come first, and open_sdl_scene before the first
 * compose_frame_sdl. place_objects rewrites the objects for a given view, and frame_bytes_written
 * adds up the pixels that composing such a frame stores.
 */
#include "scene.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/VORNEDIT.h"
#include "font/FONT.h"
#include "graphics/GRAFIK2.h"
#include "maprender/VORNGRAF.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"

namespace bench {

namespace {

constexpr int kKinds = 7;
constexpr int kEnemies = 30;
constexpr SDL_Rect kMapView{VIEW_X, VIEW_Y, VIEW_W, VIEW_H};
constexpr SDL_Rect kStatusView{VIEW_X, 0, VIEW_W, 199};  // while the status line is drawn

// Pixels of a w x h rectangle at (x, y) inside columns xmin..xend-1 and rows ymin..yend-1.
size_t inside(int x, int y, int w, int h, int xmin, int xend, int ymin, int yend) {
    int cols = std::min(x + w, xend) - std::max(x, xmin);
    int rows = std::min(y + h, yend) - std::max(y, ymin);
    // Both signs are tested because two negative overlaps would multiply to a positive area. A 14
    // wide tile at x = 5 with xmin = 10 keeps 19 - 10 = 9 columns.
    return cols > 0 && rows > 0 ? size_t(cols) * size_t(rows) : 0;
}

size_t in_map_view(int x, int y, int w, int h) {
    return inside(x, y, w, h, VIEW_X, VIEW_X + VIEW_W, VIEW_Y, VIEW_Y + VIEW_H);
}

// Map pixel kartX, the view's left edge, lands on screen column VIEW_X.
INT16 screen_x(INT16 mapx, const View& v) { return static_cast<INT16>(mapx - v.kartX + VIEW_X); }
INT16 screen_y(INT16 mapy, const View& v) { return static_cast<INT16>(mapy - v.kartY + VIEW_Y); }

// The status texts, as the editing loop prints them.
void print_status(const View& v, UINT16 surface) {
    print(274, 160, v.kartX, 31, surface);
    print(295, 160, v.kartY, 31, surface);
    print(135, 10, mapname, 50, surface);
    print(135, 26, mapsaker.antalfiender, 50, surface);
}

// The surface borrows the pixels without copying, so they must outlive it. The pitch is w: rows
// follow each other without padding.
SDL_Surface* indexed(void* pixels, int w, int h, SDL_Palette* palette) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 8, w, SDL_PIXELFORMAT_INDEX8);
    if (!s || SDL_SetSurfacePalette(s, palette) != 0) fail(SDL_GetError());
    return s;
}

SDL_Surface* keyed_sprite(UINT8* pixels, int w, int h, SDL_Palette* palette) {
    SDL_Surface* s = indexed(pixels, w, h, palette);
    // Blits leave out pixels of colour 31, and the run-length form lets them skip whole runs of
    // it.
    SDL_SetColorKey(s, SDL_TRUE, 31);
    SDL_SetSurfaceRLE(s, 1);
    return s;
}

void blit_at(SDL_Surface* src, const SDL_Rect* from, SDL_Surface* dst, int x, int y) {
    // SDL reads only the position from this rectangle and writes the clipped result back into it,
    // hence a local one for each call.
    SDL_Rect at{x, y, 0, 0};
    SDL_BlitSurface(src, from, dst, &at);
}

}  // namespace

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vornedit-bench: %s\n", what);
    std::exit(1);
}

void load_scene(const char* game_dir) {
    headless::reset();
    // Must precede loadmap, as the map is named without a folder. The process stays in this folder
    // afterwards.
    if (chdir(game_dir) != 0) fail("no demo game folder (build the game_data target)");
    std::strcpy(mapname, "caves.vmp");
    if (!loadmap(mapname)) fail("cannot load caves.vmp from the demo game folder");
    // Marks all the kinds that place_objects deals out, before init() runs.
    for (int i = 0; i < kKinds; ++i) mapsaker.vald_fiende[i] = 1;
    init();
    Cls(0, virt);
    place_objects(kView);
}

// Overwrites the first 30 enemy slots, their count and the start position, so every later frame
// shows them until the next call.
void place_objects(const View& view) {
    // Six columns and five rows of enemies from 30 pixels left of and above the view's
    // corner: the first column and row are cut by the left and top edges, the last column
    // by the right one.
    for (int k = 0; k < kEnemies; ++k) {
        sakinfo& slot = mapsaker.fiender[k];
        // Kinds count from 1, so tables are read at sort - 1. Enemy 7 is kind 1 in column 1 of row
        // 1, at kartX + 30, kartY + 10.
        slot.sort = static_cast<INT8>(k % kKinds + 1);
        slot.xkord = static_cast<INT16>(view.kartX - 30 + (k % 6) * 60);
        slot.ykord = static_cast<INT16>(view.kartY - 30 + (k / 6) * 40);
    }
    mapsaker.antalfiender = kEnemies;
    startX = static_cast<UINT16>(view.kartX + 120);
    startY = static_cast<UINT16>(view.kartY + 50);
}

// Later steps cover earlier ones, so objects lie over the pointer. compose_frame_sdl has to keep
// the same order for the two to compare.
void compose_frame(const View& v) {
    drawmap(v.kartX, v.kartY, virt);
    clear_beyond_map(v.kartX, v.kartY);
    Put_TransSprite(static_cast<INT16>(v.mouseX), static_cast<INT16>(v.mouseY), mousepic, 20, 20, virt);
    draw_objects(v.kartX, v.kartY);
    draw_status(v.kartX, v.kartY, v.valdtile);
    Flip(virt, VGA);
}

// Overlapping parts count once for each drawing, and sprites count their full rectangle within the
// view, transparent pixels included.
size_t frame_bytes_written(const View& v) {
    size_t bytes = 0;
    // The map: every cell of the 23 x 12 block that lies on the map.
    const int X = v.kartX / 14, Y = v.kartY / 14, ox = v.kartX % 14, oy = v.kartY % 14;
    // With kartX = 30, X is 2 and ox is 2, so the first column starts 2 pixels left of the view
    // and counts 12 pixels a row.
    for (int i = 0; i < 23; ++i)
        for (int j = 0; j < 12; ++j)
            if (X + i >= 0 && X + i < kartbredd && Y + j >= 0 && Y + j < karthojd)
                bytes += in_map_view(14 * i - ox + VIEW_X, 14 * j - oy + VIEW_Y, 14, 14);
    bytes += in_map_view(v.mouseX, v.mouseY, 20, 20);
    bytes +=
        in_map_view(screen_x(static_cast<INT16>(startX), v), screen_y(static_cast<INT16>(startY), v), 29, 40);
    for (int k = 0; k < mapsaker.antalfiender && k < kEnemies; ++k) {
        const sakinfo& slot = mapsaker.fiender[k];
        const fiendeinfo& info = fiendesaker[slot.sort - 1];
        bytes += in_map_view(screen_x(slot.xkord, v), screen_y(slot.ykord, v), info.bredd, info.hojd);
    }
    // The texts' set pixels, counted on a scratch screen.
    UINT8* scratch_pointer = nullptr;
    UINT16 scratch = 0;
    SetUpVirtual(scratch_pointer, scratch);
    print_status(v, scratch);
    print(137, 180, v.valdtile, 31, scratch);
    const UINT8* p = segment_base(scratch);
    // Text shows up as non-zero bytes, since it is printed in colours 31 and 50; a pixel shared by
    // two texts counts once.
    bytes += static_cast<size_t>(std::count_if(p, p + 64000, [](UINT8 b) { return b != 0; }));
    ShutDown(scratch_pointer);
    bytes += 14 * 14 + 13 * 5;  // the preview and the box behind the tile number
    // The 64000 is one full 320 x 200 screen, for the copy to the display.
    return bytes + 64000;
}

// Wraps the editor's own buffers in surfaces that share one palette, read from the current
// colours.
void open_sdl_scene(SdlScene& s) {
    s.palette = SDL_AllocPalette(256);
    if (!s.palette) fail(SDL_GetError());
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i) {
        UINT8 r, g, b;
        GetPal(static_cast<UINT8>(i), r, g, b);
        // Scales 0..63 to 0..255, rounding down: 63 gives 255 and 32 gives 129.
        colours[i] = SDL_Color{static_cast<Uint8>(r * 255 / 63), static_cast<Uint8>(g * 255 / 63),
                               static_cast<Uint8>(b * 255 / 63), 255};
    }
    SDL_SetPaletteColors(s.palette, colours, 0, 256);
    // All tiles form one strip 14 pixels wide, with tile n starting at row 14 * n.
    s.tiles = indexed(tile, 14, 14 * AntalTiles, s.palette);
    SetUpVirtual(s.virt_pointer, s.virt_handle);
    // Shares memory with virt_handle, so print and putbox draw into the same picture as the blits.
    s.virt = indexed(segment_base(s.virt_handle), 320, 200, s.palette);
    s.display = indexed(segment_base(VGA), 320, 200, s.palette);
    s.pointer = keyed_sprite(mousepic, 20, 20, s.palette);
    s.hero = keyed_sprite(hero, 29, 40, s.palette);
    for (int k = 0; k < 22; ++k)
        if (fiende_sprite[k])
            s.enemies[k] =
                keyed_sprite(fiende_sprite[k], fiendesaker[k].bredd, fiendesaker[k].hojd, s.palette);
}

void compose_frame_sdl(SdlScene& s, const View& v) {
    SDL_SetClipRect(s.virt, &kMapView);
    const int X = v.kartX / 14, Y = v.kartY / 14, ox = v.kartX % 14, oy = v.kartY % 14;
    // Limits the loops to cells on the map, so map[] is not read outside it. With kartX = -20, X
    // is -1 and ox is -6: the loop starts at i = 1, where map column 0 lands 20 pixels inside the
    // view.
    const int first_i = std::max(0, -X), end_i = std::min(23, kartbredd - X);
    const int first_j = std::max(0, -Y), end_j = std::min(12, karthojd - Y);
    for (int i = first_i; i < end_i; ++i)
        for (int j = first_j; j < end_j; ++j) {
            const UINT8 n = map[(Y + j) * kartbredd + X + i];
            SDL_Rect at{14 * i - ox + VIEW_X, 14 * j - oy + VIEW_Y, 14, 14};
            if (n < AntalTiles) {
                SDL_Rect from{0, 14 * n, 14, 14};
                SDL_BlitSurface(s.tiles, &from, s.virt, &at);
            } else {
                // Numbers from AntalTiles up have no picture in the strip; the cell is filled with
                // the number itself as its colour.
                SDL_FillRect(s.virt, &at, n);
            }
        }
    blit_at(s.pointer, nullptr, s.virt, static_cast<INT16>(v.mouseX), static_cast<INT16>(v.mouseY));
    blit_at(s.hero, nullptr, s.virt, screen_x(static_cast<INT16>(startX), v),
            screen_y(static_cast<INT16>(startY), v));
    for (int k = 0; k < mapsaker.antalfiender && k < kEnemies; ++k) {
        const sakinfo& slot = mapsaker.fiender[k];
        // Empty slots and kinds without a sprite are passed over.
        if (slot.sort < 1 || !s.enemies[slot.sort - 1]) continue;
        blit_at(s.enemies[slot.sort - 1], nullptr, s.virt, screen_x(slot.xkord, v), screen_y(slot.ykord, v));
    }
    print_status(v, s.virt_handle);
    // The preview at row 180 lies below the map view, whose clip would cut it away.
    SDL_SetClipRect(s.virt, &kStatusView);
    SDL_Rect preview{0, 14 * v.valdtile, 14, 14};
    blit_at(s.tiles, &preview, s.virt, 150, 180);
    putbox(127, 180, 13, 5, 0, s.virt_pointer);
    print(137, 180, v.valdtile, 31, s.virt_handle);
    SDL_SetClipRect(s.virt, &kMapView);
    // Blits obey the clip of the destination, not of the source, so the whole screen is copied
    // although s.virt is clipped to the map view again.
    SDL_BlitSurface(s.virt, nullptr, s.display, nullptr);
}

}  // namespace bench
