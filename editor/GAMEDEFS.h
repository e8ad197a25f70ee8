// Integer widths of the game and the editor (int was 16 bits, long 32, char signed 8), and the
// game's constants every module and tool shares: the tile side, the see-through colour, the
// hero's and the pointer's sprites, the game's files.
#pragma once

#include <cstdint>

typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef int16_t BOOL;

// A tile is TILE_SIDE x TILE_SIDE pixels, TILE_BYTES bytes in a tile file.
constexpr INT16 TILE_SIDE = 14;
constexpr INT16 TILE_BYTES = TILE_SIDE * TILE_SIDE;

// The colour a sprite leaves see-through: the transparent blitter keeps what is beneath it.
constexpr UINT8 SEE_THROUGH = 31;

// The hero's and the mouse pointer's sprites: their sizes, and their files, with the palette,
// as DOS names within the game folder (the tile files are in the editor's tileset table, the
// enemies' in its enemy file table).
constexpr INT16 HERO_W = 29, HERO_H = 40;
constexpr INT16 POINTER_W = 20, POINTER_H = 20;
constexpr const char* HERO_FILE = "graphics\\hero.spr";
constexpr const char* POINTER_FILE = "graphics\\pointer.pic";
constexpr const char* PALETTE_FILE = "data\\ulvane.pal";
