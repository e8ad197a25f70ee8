// The editor: start-up menu, start-up loading, the editing loop, the level state, map files.
#pragma once

#include "VORNAK.h"

constexpr INT16 MAX_SIDE = 2340;       // cells per side, so a side in pixels fits 16 bits
constexpr INT32 MAX_CELLS = 32767;     // the grid's size is a 16-bit signed product
constexpr int MAPNAME_SIZE = 12;       // 11 characters and the terminator

extern const fiendefil fiender[22];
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
extern UINT8* fiende_sprite[22];
extern fiendeinfo fiendesaker[22];
extern mapinfo mapsaker;
extern UINT8* mousepic;
extern UINT8* vrt;
extern UINT16 virt;

// Why a size cannot make a level, or null when it can.
const char* size_problem(INT32 bredd, INT32 hojd);
INT16 savemap(const char* name);
INT16 loadmap(const char* name);
void menu();
void init();
void initmouse();
void loadgraphics(INT16 tiles);
void edit();
void exit();
