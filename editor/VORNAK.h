// Level records shared with the game: byte-packed, little-endian, read and written raw.
#pragma once

#include <cstddef>

#include "gamedefs/GAMEDEFS.h"

#pragma pack(push, 1)

// Packing makes this 5 bytes (1 + 2 + 2), where normal alignment would give 6. In the enemy list,
// sort is the kind's table index plus one, so 3 stands for row 2 of the enemy tables.
struct sakinfo {
    INT8 sort;  // kind; 0 marks a free enemy slot
    INT16 xkord;
    INT16 ykord;
};

struct koord {
    INT16 x;
    INT16 y;
};

struct exitinfo {
    INT16 x;
    INT16 y;
    INT16 bredd;
    INT16 hojd;
    char karta[13];
    INT8 nummer;
};

// This is the head of a level file; bredd * hojd cells of one byte each follow it. A field added
// or resized here moves everything behind it and makes existing level files unreadable.
struct mapinfo {
    INT16 startx;
    INT16 starty;
    INT16 bredd;
    INT16 hojd;
    // Drawing stops at this count, while placing an enemy searches the slots for sort 0, so both
    // must be kept in step.
    INT16 antalfiender;
    INT16 antalsaker;
    INT8 tileset;
    sakinfo fiender[ENEMY_SLOTS];
    sakinfo saker[30];
    koord krosstiles[30];
    exitinfo exits[10];
    // Indexed by kind number minus one. Graphics are loaded only for entries equal to 1.
    INT8 vald_fiende[ENEMY_KINDS];
};

struct attackinfo {
    INT8 typ;
    INT8 attack_hall;
    INT8 skottriktning;
    INT8 skott_typ;
    INT8 skada_sort;
    INT8 explosion_sort;
    INT8 skada_frame;
    INT16 skada;
    INT16 fart;
};

// Filled raw from a kind's .nfo file. The editor takes the number of sprite bytes to load from
// hojd * bredd.
struct fiendeinfo {
    INT16 x;
    INT16 y;
    float exakt_x;
    float exakt_y;
    INT8 hall;
    INT8 dod;
    INT16 hojd;
    INT16 bredd;
    INT16 xplus;
    INT16 yplus;
    INT16 hojdminus;
    INT16 breddminus;
    INT16 maxenergi;
    INT16 energi;
    INT8 frame;
    INT8 frameset;
    INT16 pansar[4];
    float fart;
    INT16 special1;
    INT16 special2;
    INT16 special3;
    INT8 sort;
    INT8 rorelsesort;
    INT8 flygande;
    INT16 tid_mellan_attack;
    INT8 attackchans[3];
    INT8 bytar_riktning;
    attackinfo attack[3];
};

#pragma pack(pop)

// One row of the enemy file table: sprite file, info file, sprite file's byte size.
struct fiendefil {
    // The longest names, such as graphics\snake.spr, are 18 characters, so 19 just holds them with
    // the terminator.
    char namn[19];
    char namn2[19];
    // Unsigned, because boss1's 62640 is above the signed 16-bit limit of 32767.
    UINT16 size;
};

// These checks stop the build when a field moves, since the records go to and from disk without
// any conversion.
static_assert(sizeof(sakinfo) == 5);
static_assert(offsetof(sakinfo, xkord) == 1 && offsetof(sakinfo, ykord) == 3);
static_assert(sizeof(koord) == 4);
static_assert(sizeof(exitinfo) == 22);
static_assert(offsetof(exitinfo, karta) == 8 && offsetof(exitinfo, nummer) == 21);
static_assert(sizeof(mapinfo) == LEVEL_HEADER_BYTES);
static_assert(offsetof(mapinfo, bredd) == 4 && offsetof(mapinfo, hojd) == 6);
static_assert(offsetof(mapinfo, antalfiender) == 8 && offsetof(mapinfo, antalsaker) == 10);
static_assert(offsetof(mapinfo, tileset) == 12 && offsetof(mapinfo, fiender) == 13);
static_assert(offsetof(mapinfo, saker) == 163 && offsetof(mapinfo, krosstiles) == 313);
static_assert(offsetof(mapinfo, exits) == 433 && offsetof(mapinfo, vald_fiende) == 653);
static_assert(sizeof(attackinfo) == 11);
static_assert(offsetof(attackinfo, skada) == 7 && offsetof(attackinfo, fart) == 9);
static_assert(sizeof(fiendeinfo) == 92);
static_assert(offsetof(fiendeinfo, exakt_x) == 4 && offsetof(fiendeinfo, hall) == 12);
static_assert(offsetof(fiendeinfo, hojd) == 14 && offsetof(fiendeinfo, bredd) == 16);
static_assert(offsetof(fiendeinfo, maxenergi) == 26 && offsetof(fiendeinfo, frame) == 30);
static_assert(offsetof(fiendeinfo, pansar) == 32 && offsetof(fiendeinfo, fart) == 40);
static_assert(offsetof(fiendeinfo, special1) == 44 && offsetof(fiendeinfo, sort) == 50);
static_assert(offsetof(fiendeinfo, tid_mellan_attack) == 53);
static_assert(offsetof(fiendeinfo, attackchans) == 55 && offsetof(fiendeinfo, bytar_riktning) == 58);
static_assert(offsetof(fiendeinfo, attack) == 59);
