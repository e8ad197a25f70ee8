// The editor: start-up menu, start-up loading, the editing loop, the level state, map files.
#pragma once

#include "VORNAK.h"

constexpr int MAPNAME_SIZE = 12;  // 11 characters and the terminator

// The tilesets a level's header can name, 1 to 3: the menu's name, the tiles in the set and
// the tile file (none for a set without tile graphics).
struct tilesetinfo {
    const char* name;
    INT16 tiles;
    const char* file;
};
constexpr tilesetinfo tilesets[3] = {
    {"Wood", 88, "graphics\\wood.til"},
    {"Vornak", 0, nullptr},
    {"Cave", 66, "graphics\\cave.til"},
};

extern const fiendefil fiender[ENEMY_KINDS];
extern const char* const fiendenamn[7];  // the kinds of the filled rows, as the menu lists them
extern UINT8* tile;
extern UINT8* map;
extern UINT8* hero;
extern INT16 kartbredd;
extern INT16 karthojd;
extern UINT16 startX;
extern UINT16 startY;
extern char* mapname;
extern INT8 newmap;
extern INT16 AntalTiles;
extern INT16 tilesheme;
extern UINT8* fiende_sprite[ENEMY_KINDS];
extern fiendeinfo fiendesaker[ENEMY_KINDS];
extern mapinfo mapsaker;
extern UINT8* mousepic;
extern UINT8* vrt;
extern UINT16 virt;

// Tiles in tileset `set`, or `otherwise` for a set the editor does not know.
INT16 tiles_in_set(INT16 set, INT16 otherwise);
// The menu's name and the tile file of tileset `set`; null for a set the editor does not know
// (and the file null for a set without tile graphics).
const char* tileset_name(INT16 set);
const char* tileset_file(INT16 set);
// Why a size cannot make a level, or null when it can.
const char* size_problem(INT32 bredd, INT32 hojd);
// Make a header and grid the level in memory, as a load does; the grid stays the caller's.
void set_level(const mapinfo& header, UINT8* grid);
INT16 savemap(const char* name);
// Writes `header` and its grid as a map file, as savemap writes the level in memory, leaving
// the level in memory as it is. 0 for a size the editor cannot hold or a failed write.
INT16 save_level(const char* name, const mapinfo& header, const UINT8* grid);
INT16 loadmap(const char* name);
// Makes the `size` bytes of a map file the level in memory, as loadmap makes the file's.
INT16 loadmap_bytes(const UINT8* bytes, size_t size);
// Why the last loadmap that returned 0 refused its file, in a few words for the menu.
const char* load_problem();
void menu();
void init();
void initmouse();
void loadgraphics(INT16 tiles);
void edit();
// The hero and the placed enemies over the map, on `virt`, as each frame draws them.
void draw_objects(INT16 kartX, INT16 kartY);
// Colour 0 over the parts of the view where no map cell falls (a map smaller than the view,
// or scrolled past its edge), on `virt`, as each frame paints them after the map.
void clear_beyond_map(INT16 kartX, INT16 kartY);
// The status texts and the selected tile under the view, on `virt`, as each frame draws them.
void draw_status(INT16 kartX, INT16 kartY, INT16 valdtile);
// Bytes of a kind's sprite by its description; 0 when the loader cannot hold such a sprite.
INT32 sprite_bytes(const fiendeinfo& info);
void exit();
