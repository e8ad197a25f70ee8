// The scene the benchmarks draw: the editor as start-up leaves it on the demo cave level, with
// every enemy kind loaded, the hero and 30 enemies in and around the view, and the same scene
// drawn with SDL2's own blits for comparison.
#pragma once

#include <SDL.h>

#include <cstddef>

#include "gamedefs/GAMEDEFS.h"

namespace bench {

// One frame's view: the scroll, the pointer and the selected tile.
struct View {
    INT16 kartX, kartY;
    UINT16 mouseX, mouseY;
    INT16 valdtile;
};

// A sub-tile scroll, so that the edge tiles of the view take the clipped path.
constexpr View kView{137, 95, 150, 90, 4};

// Start-up as the editor does it, on the demo level in `game_dir`; ends the process with a
// message when the game data is missing.
void load_scene(const char* game_dir);

// The hero and 30 enemies of all kinds placed around `view`: most wholly inside the map
// view, some cut by its edges.
void place_objects(const View& view);

// The drawing half of one editing frame, in the editing loop's order: the map, the pointer,
// the hero and the enemies, the status texts and the tile preview, then the virtual screen
// copied to display memory.
void compose_frame(const View& view);

// Bytes that compose_frame writes: the pixels of every blit and text inside the window,
// and the 64,000 of the copy to display memory.
size_t frame_bytes_written(const View& view);

// The same frame drawn with SDL2's blits: INDEX8 surfaces sharing the DAC's palette, the
// clip rectangle as the map view, colour key 31 with RLE for the sprites.
struct SdlScene {
    SDL_Palette* palette = nullptr;
    SDL_Surface* tiles = nullptr;    // the tileset, one tile under the other
    SDL_Surface* virt = nullptr;     // over a virtual screen of its own
    SDL_Surface* display = nullptr;  // over display memory
    SDL_Surface* pointer = nullptr;
    SDL_Surface* hero = nullptr;
    SDL_Surface* enemies[22] = {};
    UINT16 virt_handle = 0;
    UINT8* virt_pointer = nullptr;
};
void open_sdl_scene(SdlScene& s);
void compose_frame_sdl(SdlScene& s, const View& view);

// Ends the process with a message.
[[noreturn]] void fail(const char* what);

}  // namespace bench
