// Graphics library: surfaces by segment handle, virtual screens, the clip window, sprite
// blitters, boxes and bars, the palette, whole-file loading and the fatal-error exit.
#pragma once

#include "gamedefs/GAMEDEFS.h"

typedef UINT8 byte;
typedef UINT16 word;
typedef UINT32 dword;

constexpr UINT16 VGA = 0xA000;   // handle of the display surface
constexpr INT16 SCREEN_W = 320;  // every surface's width and height in pixels, mode 13h's
constexpr INT16 SCREEN_H = 200;

// Clip window of the blitters (Xmax/Ymax are bounds, see the blitters).
extern INT16 Xmin, Xmax, Ymin, Ymax;

void SetMCGA();
void SetText();
void Cls(UINT8 Col, UINT16 Where);
void Flip(UINT16 source, UINT16 dest);
void WaitRetrace();
void Putpixel(UINT16 X, UINT16 Y, UINT8 Col, UINT16 Where);
void SetUpVirtual(UINT8*& Virscr, UINT16& Vaddr);
void SetUpVirtual(UINT8*& Virscr, UINT16& Vaddr, UINT32 size);
void ShutDown(UINT8*& Virscr);

void Put_TransSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart);
void Put_ReverseTransSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart);
void Put_SolidSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart);

void putbox(INT16 x, INT16 y, INT16 langd, INT16 hojd, UINT8 col, UINT8* vart);
void put_energibox(INT16 x, INT16 y, INT16 energi, INT16 hojd, UINT8 col, INT16 maxenergi, INT16 boxlangd,
                   UINT8* vart);
INT16 distans(INT16 x1, INT16 y1, INT16 x2, INT16 y2);

void Pal(UINT8 Col, UINT8 R, UINT8 G, UINT8 B);
void GetPal(UINT8 Col, UINT8& R, UINT8& G, UINT8& B);
INT16 load_pal(const char* file);
INT16 load_col(const char* file, UINT8* dcol);

INT16 load_file(const char* file, UINT8*& ptr, INT16 size);
INT16 norm_load_file(const char* file, void* ptr, INT16 size);
INT16 save_file(const char* file, const UINT8* ptr, INT16 size);
[[noreturn]] void error(const char* name, INT8 sort);
