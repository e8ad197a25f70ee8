// The game's base header, below every module of the program and every tool: the integer widths
// of the game and the editor (int was 16 bits, long 32, char signed 8), and the game's facts
// every module and tool shares: the tile side, the see-through colour, a level's
// bounds and enemies, the hero's and the pointer's sprites, the game's files. Messages are made
// from these names, so that each fact is written once.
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

// A level: a header of LEVEL_HEADER_BYTES, then one byte a cell. A side is 1 to MAX_SIDE cells
// (a side in pixels fits 16 bits), and the level at most MAX_CELLS (the grid's size is a 16-bit
// signed product).
constexpr INT16 MAX_SIDE = 2340;
constexpr INT32 MAX_CELLS = 32767;
constexpr INT32 LEVEL_HEADER_BYTES = 675;

// The enemy kinds a level may choose from (the rows of the enemy file table, the flags of a
// level's choice; the menu numbers them 1 to ENEMY_KINDS), and the enemies a level places.
constexpr INT16 ENEMY_KINDS = 22;
constexpr INT16 ENEMY_SLOTS = 30;
