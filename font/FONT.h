// The built-in 3 x 5 font: printing texts and numbers on a surface, and line entry.
#pragma once

#include "gamedefs/GAMEDEFS.h"

extern const char teckenord[51];
extern const char tecken[51][5][3];

void print(INT16 x, INT16 y, const char* streng, UINT8 col, UINT16 vart);
void print(INT16 x, INT16 y, INT16 tal, UINT8 col, UINT16 vart);
void print(INT16 x, INT16 y, INT32 tal, UINT8 col, UINT16 vart);

// Line entry on the display surface. The string form takes the buffer's capacity (including
// the terminator) so that a full buffer ignores further characters.
void input(INT16 x, INT16 y, char*& string, UINT8 col, UINT8 col2, UINT16 capacity);
void input(INT16 x, INT16 y, INT16& tal, INT8 col, INT8 col2);
