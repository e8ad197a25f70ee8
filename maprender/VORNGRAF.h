// The editor's map view: drawing the visible block of the tile map, picking the cell under
// a view position, and reading an enemy description by base name.
#pragma once

#include "editor/VORNAK.h"

// The map view on the surface: columns VIEW_X to VIEW_X + VIEW_W - 1, rows VIEW_Y to
// VIEW_Y + VIEW_H - 1, the clip window of every frame's map and objects.
constexpr INT16 VIEW_X = 9;
constexpr INT16 VIEW_Y = 24;
constexpr INT16 VIEW_W = 300;
constexpr INT16 VIEW_H = 150;

// Makes the view the blitters' clip window.
void clip_to_view();
void drawmap(INT16 xkord, INT16 ykord, UINT16 vart);
void maptile(INT16 x, INT16 y, INT16& tile_x, INT16& tile_y);
void load_info(char* name, fiendeinfo& temp);
// A 14 x 14 tile as drawn: tile n of the loaded tileset, or, when there is no such tile, a
// square of colour n's low 8 bits. Also used for the editor's tile preview.
void draw_tile(INT16 x, INT16 y, INT16 n, UINT16 vart);
