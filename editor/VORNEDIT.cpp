// The editor: the level state, map files, the start-up menu, start-up loading, the editing
// loop and the way back to text mode.
#include "VORNEDIT.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "font/FONT.h"
#include "graphics/GRAFIK2.h"
#include "maprender/VORNGRAF.h"
#include "mouse/MOUSE.h"
#include "platform/dos.h"

// Row i belongs to enemy kind i + 1 and shares its index with fiendenamn, fiende_sprite,
// fiendesaker and vald_fiende, so the order must change in all of them together. The size column
// only feeds the memory figure in select_enemies; loadgraphics works out its own byte count.
const fiendefil fiender[ENEMY_KINDS] = {
    {"graphics\\zom.spr", "graphics\\zom.nfo", 13376},
    {"graphics\\bat.spr", "graphics\\bat.nfo", 6960},
    {"graphics\\bear.spr", "graphics\\bear.nfo", 37632},
    {"graphics\\fisk.spr", "graphics\\fisk.nfo", 15840},
    {"graphics\\tent.spr", "graphics\\tent.nfo", 10320},
    {"graphics\\snake.spr", "graphics\\snake.nfo", 15120},
    {"graphics\\boss1.spr", "graphics\\boss1.nfo", 62640},
};

const char* const fiendenamn[7] = {"Zombie", "Bat", "Bear", "Fishman", "Tentacel", "Snake", "Boss1"};

UINT8* tile = nullptr;
// One byte per cell, stored row by row: cell (x, y) is at y * kartbredd + x. The block comes from
// calloc and is freed when another level is loaded.
UINT8* map = nullptr;
UINT8* hero = nullptr;
// The sizes, tilesheme and start position are working copies of fields in mapsaker. Saving writes
// mapsaker, so a change to a copy must reach the header too.
INT16 kartbredd = 50;
INT16 karthojd = 50;
UINT16 startX = 0;
UINT16 startY = 0;
static char mapname_buffer[MAPNAME_SIZE] = "nonname.vmp";
char* mapname = mapname_buffer;
// Set by new_level to tell init that no grid exists yet; a loaded level brings its own.
INT8 newmap = 0;
INT16 AntalTiles = 88;
INT16 tilesheme = 1;
UINT8* fiende_sprite[ENEMY_KINDS] = {};
fiendeinfo fiendesaker[ENEMY_KINDS] = {};
mapinfo mapsaker = {};
UINT8* mousepic = nullptr;
UINT8* vrt = nullptr;
UINT16 virt = 0;

// ---- level data and map files ----

static const tilesetinfo* tileset_info(INT16 set) {
    // Set numbers start at 1, so set 3 is tilesets[2], and 0 or 4 gives null. The lookups below
    // rely on that null for numbers read from a file.
    return set >= 1 && set <= 3 ? &tilesets[set - 1] : nullptr;
}

INT16 tiles_in_set(INT16 set, INT16 otherwise) {
    const tilesetinfo* info = tileset_info(set);
    return info ? info->tiles : otherwise;
}

const char* tileset_name(INT16 set) {
    const tilesetinfo* info = tileset_info(set);
    return info ? info->name : nullptr;
}

const char* tileset_file(INT16 set) {
    const tilesetinfo* info = tileset_info(set);
    return info ? info->file : nullptr;
}

// Returns null when the size is usable, otherwise a text to show. Texts with a limit in them share
// one static buffer, so the next such call overwrites the last.
const char* size_problem(INT32 bredd, INT32 hojd) {
    static char why[48];
    if (bredd < 1 || hojd < 1) return "Not possible: width and height start at 1";
    if (bredd > MAX_SIDE || hojd > MAX_SIDE) {
        snprintf(why, sizeof why, "Not possible: width and height up to %d", MAX_SIDE);
        return why;
    }
    // Both sides are known to lie between 1 and MAX_SIDE by now, which keeps the product bounded.
    if (bredd * hojd > MAX_CELLS) {
        snprintf(why, sizeof why, "Not possible: at most %d tiles in all", static_cast<int>(MAX_CELLS));
        return why;
    }
    return nullptr;
}

// Writes the header and then the cells in one call. With a null grid the piece count drops to 1
// and only the header is written.
static INT16 write_map_file(const char* name, const mapinfo& header, const UINT8* grid, size_t cells) {
    const void* pieces[2] = {&header, grid};
    size_t sizes[2] = {sizeof header, cells};
    return static_cast<INT16>(dos_write_file(name, pieces, sizes, grid ? 2 : 1));
}

INT16 savemap(const char* name) {
    return write_map_file(name, mapsaker, map, static_cast<size_t>(static_cast<INT16>(kartbredd * karthojd)));
}

INT16 save_level(const char* name, const mapinfo& header, const UINT8* grid) {
    // Besides refusing odd sizes, this keeps a negative product from turning into a huge unsigned
    // count: -1 x 5 would otherwise become almost the largest size_t.
    if (size_problem(header.bredd, header.hojd)) return 0;
    return write_map_file(name, header, grid, static_cast<size_t>(header.bredd * header.hojd));
}

// Holds the reason for the latest failed load. A successful load does not clear it, so it is worth
// reading only after loadmap or loadmap_bytes returned 0.
static char refusal[48] = "";

const char* load_problem() { return refusal; }

// Why a header read from `got` bytes of a file cannot make a level, or null when it can.
static const char* header_problem(const mapinfo& header, size_t got) {
    // The size alone decides; the branches below only choose the wording. With mapsaker still all
    // zero, a 3-byte file ends before bredd at offset 4, so the width stays 0 and the text is "not
    // a level: 3 bytes".
    if (!size_problem(header.bredd, header.hojd)) return nullptr;
    if (got < sizeof header) {
        snprintf(refusal, sizeof refusal, "not a level: %u byte%s", static_cast<unsigned>(got),
                 got == 1 ? "" : "s");
    } else if (header.bredd < 1) {
        snprintf(refusal, sizeof refusal, "width %d is below 1", header.bredd);
    } else if (header.bredd > MAX_SIDE) {
        snprintf(refusal, sizeof refusal, "width %d is above %d", header.bredd, MAX_SIDE);
    } else if (header.hojd < 1) {
        snprintf(refusal, sizeof refusal, "height %d is below 1", header.hojd);
    } else if (header.hojd > MAX_SIDE) {
        snprintf(refusal, sizeof refusal, "height %d is above %d", header.hojd, MAX_SIDE);
    } else {
        // Both sides passed on their own, so only their product can be too large here.
        snprintf(refusal, sizeof refusal, "%d x %d is above %d tiles", header.bredd, header.hojd,
                 static_cast<int>(MAX_CELLS));
    }
    return refusal;
}

INT16 loadmap(const char* name) {
    FILE* f = dos_fopen(name, "rb");
    if (!f) {
        snprintf(refusal, sizeof refusal, "%s", dos_file_problem());
        return 0;
    }
    // A level is a header and at most the largest grid: what follows is never read.
    static UINT8 bytes[sizeof(mapinfo) + MAX_CELLS];
    const size_t got = fread(bytes, 1, sizeof bytes, f);
    fclose(f);
    return loadmap_bytes(bytes, got);
}

// Builds the whole level aside and swaps it in last, so every return of 0 leaves the current level
// as it was.
INT16 loadmap_bytes(const UINT8* bytes, size_t size) {
    // Read into a copy, so that a header the editor cannot hold changes nothing. Bytes a
    // short file lacks keep what the header had before.
    mapinfo header = mapsaker;
    const size_t got = size < sizeof header ? size : sizeof header;
    if (got) memcpy(&header, bytes, got);
    if (header_problem(header, got)) return 0;
    const size_t cells = static_cast<size_t>(header.bredd * header.hojd);
    UINT8* grid = static_cast<UINT8*>(calloc(cells, 1));
    if (!grid) {
        snprintf(refusal, sizeof refusal, "not enough memory");
        return 0;
    }
    // Cells a short file lacks are 0.
    const size_t stored = size - got < cells ? size - got : cells;
    // For a 2 x 3 map, 4 bytes after the header fill the first 4 cells and leave the last 2 at 0;
    // with 10 bytes, 6 are copied and the rest ignored.
    if (stored) memcpy(grid, bytes + got, stored);

    // Nothing can fail after this point, so the old grid may go. It must go before set_level,
    // which overwrites the pointer without freeing it.
    free(map);
    set_level(header, grid);
    return 1;
}

// Makes a header and its grid the current level and spreads the header over the working copies.
// The grid must be a heap block of bredd * hojd bytes, and the editor owns it from here on.
void set_level(const mapinfo& header, UINT8* grid) {
    mapsaker = header;
    kartbredd = mapsaker.bredd;
    karthojd = mapsaker.hojd;
    map = grid;
    tilesheme = mapsaker.tileset;
    // An unknown tileset number leaves the tile count as it was.
    AntalTiles = tiles_in_set(tilesheme, AntalTiles);
    startX = static_cast<UINT16>(mapsaker.startx);
    startY = static_cast<UINT16>(mapsaker.starty);
}

// ---- the start-up menu ----

static void write_at(int x, int y, const char* text) {
    gotoxy(x, y);
    cputs(text);
}

static void blank_at(int x, int y, int count) {
    gotoxy(x, y);
    // An empty string padded to a width of count prints exactly that many spaces.
    cprintf("%*s", count, "");
}

static char read_choice(const char* choices) {
    for (;;) {
        char key = static_cast<char>(getch());
        // strchr also finds the terminating zero of choices, so without the first test a key code
        // of 0, which getch gives for function and arrow keys, would count as a valid choice.
        if (key != '\0' && strchr(choices, key)) return key;
    }
}

static void select_enemies() {
    INT32 j = 0;  // memory the chosen kinds' sprites take
    for (;;) {
        clrscr();
        write_at(30, 4, "------SELECT ENEMYS------");
        // Two kinds per row: 1 and 2 on row 6, down to 7 alone on row 9. The missing partner is
        // padded with 11 blanks, the width of "%d: %-8s" for a one-digit number.
        for (int i = 0; i < 7; i += 2) {
            gotoxy(30, 6 + i / 2);
            cprintf("%d: %-11s", i + 1, fiendenamn[i]);
            if (i + 1 < 7) cprintf("%d: %-8s", i + 2, fiendenamn[i + 1]);
            else cprintf("%11s", "");
        }
        write_at(30, 18, "valda:");
        gotoxy(30, 19);
        cprintf("memory taken: %ld", static_cast<long>(j));
        int listed = 0;
        for (int i = 0; i < ENEMY_KINDS; ++i) {
            if (!mapsaker.vald_fiende[i]) continue;
            // Each chosen number takes two columns, so the first stands at 37, the second at 39
            // and so on, without gaps for kinds not chosen.
            gotoxy(37 + 2 * listed++, 18);
            cprintf("%d ", i + 1);
        }
        INT16 n = 0;
        gotoxy(30, 20);
        cscan_number(&n);
        if (n >= 1 && n <= ENEMY_KINDS) j += fiender[n - 1].size;
        if (n > 21) continue;
        if (n >= 1) {
            mapsaker.vald_fiende[n - 1] = 1;
            continue;
        }
        if (n == 0) return;
        // A negative number sets nothing and adds nothing.
    }
}

// Leaves a name alone that already ends in .vmp in any letter case. A longer name is cut to
// MAPNAME_SIZE - 5 characters, because the extension and the terminator need the last five bytes.
static void end_in_vmp(char* name) {
    const size_t length = strlen(name);
    if (length >= 4 && strcasecmp(name + length - 4, ".vmp") == 0) return;
    if (length > MAPNAME_SIZE - 5) name[MAPNAME_SIZE - 5] = '\0';
    strcat(name, ".vmp");
}

// Asks for tileset, size and name until the designer confirms them, then resets the header's enemy
// list. The grid itself is not made here but in init, once the size is final.
static void new_level() {
    for (;;) {
        for (int row = 13; row <= 16; ++row) blank_at(32, row, 32);
        write_at(29, 13, "Choose tilesheme:");
        write_at(32, 14, "1: Wood");
        write_at(32, 15, "2: Vornak");
        write_at(32, 16, "3: Cave");
        // The key is a digit character, so '2' - '0' gives set 2.
        tilesheme = read_choice("123") - '0';
        mapsaker.tileset = static_cast<INT8>(tilesheme);
        AntalTiles = tiles_in_set(tilesheme, AntalTiles);
        blank_at(29, 13, 17);
        blank_at(32, 14, 7);
        blank_at(32, 15, 9);
        blank_at(32, 16, 7);

        _setcursortype(_NORMALCURSOR);
        write_at(29, 13, "Choose mapwidth:");
        gotoxy(32, 14);
        cscan_number(&kartbredd);
        write_at(29, 13, "Choose mapheight:");
        blank_at(32, 14, 11);
        gotoxy(32, 14);
        cscan_number(&karthojd);
        write_at(29, 13, "Choose mapname:  ");
        blank_at(32, 14, 11);
        gotoxy(32, 14);
        // Seven characters, so that the name with ".vmp" fills the buffer at most. With no
        // name typed, the name from before stays, given ".vmp" when it lacks it (a name typed
        // for a load that failed).
        if (cscan_word(mapname, MAPNAME_SIZE - 4)) strcat(mapname, ".vmp");
        else end_in_vmp(mapname);
        _setcursortype(_NOCURSOR);
        blank_at(29, 13, 17);
        blank_at(32, 14, 11);

        gotoxy(32, 13);
        cprintf("Tilesheme: %d", tilesheme);
        gotoxy(32, 14);
        cprintf("Mapwidth: %d  Mapheight: %d", kartbredd, karthojd);
        gotoxy(32, 15);
        cprintf("Mapname: %s", mapname);
        write_at(32, 16, "Is this correct?(y/n)");
        char existing[MAPNAME_SIZE * 2];
        if (dos_existing_name(mapname, existing, sizeof existing)) {
            gotoxy(32, 17);
            cprintf("(saving replaces the existing %s)", existing);
        }
        const char* problem = size_problem(kartbredd, karthojd);
        if (problem) write_at(32, 18, problem);
        // With an impossible size only "no" is accepted, so such a size cannot leave this loop and
        // reach the allocation in init.
        char answer = read_choice(problem ? "nN" : "ynYN");
        if (answer == 'y' || answer == 'Y') break;
        // Numbers that long can reach past the 32 columns blanked above.
        blank_at(32, 14, 48);
        blank_at(32, 15, 48);
        blank_at(32, 17, 48);
        blank_at(32, 18, 48);
    }
    mapsaker.bredd = kartbredd;
    mapsaker.hojd = karthojd;
    mapsaker.antalfiender = 0;
    newmap = 1;
    // A sort of 0 is what frees a slot for edit's search. Old coordinates may stay, since they are
    // overwritten when the slot is used again.
    for (sakinfo& slot : mapsaker.fiender) slot.sort = 0;
    _setcursortype(_NORMALCURSOR);
    select_enemies();
}

// Returns false after showing the reason, and menu then draws itself again. The typed name stays
// in mapname even when the load fails.
static bool load_level() {
    _setcursortype(_NORMALCURSOR);
    blank_at(32, 13, 10);
    blank_at(32, 14, 11);
    blank_at(32, 15, 7);
    write_at(32, 13, "Enter mapname:");
    gotoxy(32, 14);
    cscan_word(mapname, MAPNAME_SIZE);
    if (loadmap(mapname)) return true;
    write_at(32, 17, "Could not load map!");
    write_at(32, 18, load_problem());
    getch();  // the key that ended the name
    getch();
    return false;
}

// Returns only when a level has been described or loaded; quitting leaves the program from inside.
// It has to run before init, which uses the chosen size, tileset and enemy kinds.
void menu() {
    // Every name from here on is one the designer types: none may leave the game folder.
    dos_keep_names_inside();
    for (;;) {
        _setcursortype(_NOCURSOR);
        textcolor(0);
        textbackground(1);
        clrscr();
        write_at(30, 10, "Veldrune");
        write_at(33, 11, "Mapeditor");
        write_at(32, 13, "1: New map");
        write_at(32, 14, "2: Load map");
        write_at(32, 15, "3: Quit");
        switch (read_choice("123")) {
            case '1': new_level(); return;
            case '2':
                if (load_level()) return;
                break;
            default:
                _setcursortype(_NORMALCURSOR);
                textbackground(0);
                clrscr();
                dos_exit(0);
        }
    }
}

// ---- start-up and the way back ----

void initmouse() {
    if (ResetMouse() == 0) error("Mouse", 2);
}

// Returns 0 for a sprite that cannot be loaded. 181 x 181 gives 32761 and passes, while 182 x 181
// gives 32942 and is refused. The product is formed in 32 bits, where two 16-bit sides cannot
// overflow.
INT32 sprite_bytes(const fiendeinfo& info) {
    // The loader takes its byte count as a 16-bit signed number.
    INT32 bytes = INT32(info.hojd) * info.bredd;
    return info.hojd > 0 && info.bredd > 0 && bytes <= 32767 ? bytes : 0;
}

// Loads what the level needs, going by the kinds marked in mapsaker. Each kind's .nfo must come
// before its .spr, because the number of sprite bytes is worked out from it.
void loadgraphics(INT16 tiles) {
    for (int i = 0; i < ENEMY_KINDS; ++i) {
        if (mapsaker.vald_fiende[i] != 1) continue;
        if (!norm_load_file(fiender[i].namn2, &fiendesaker[i], sizeof(fiendeinfo)))
            error(fiender[i].namn2, 1);
        // The sprite's size comes from its description: one the loader cannot hold (no
        // pixels, or 32,768 bytes or more) cannot be loaded.
        INT32 bytes = sprite_bytes(fiendesaker[i]);
        if (bytes == 0 || !load_file(fiender[i].namn, fiende_sprite[i], static_cast<INT16>(bytes)))
            error(fiender[i].namn, 1);
    }
    if (!load_file(HERO_FILE, hero, HERO_W * HERO_H)) error("hero.spr", 1);
    if (!load_file(POINTER_FILE, mousepic, POINTER_W * POINTER_H)) error("pointer.pic", 1);
    // The error names the tile file without its folder ("wood.til").
    const char* tiles_file = tileset_file(tiles);
    // An unknown set has no file and is skipped. The count is passed in 16 bits: 88 tiles make 88
    // * 196 = 17248 bytes, and 167 tiles (32732 bytes) are the most that fit.
    if (tiles_file && !load_file(tiles_file, tile, static_cast<INT16>(AntalTiles * TILE_BYTES)))
        error(strrchr(tiles_file, '\\') + 1, 1);
}

// Turns the menu's answers into a running graphics screen. Files are loaded before the switch to
// graphics mode.
void init() {
    initmouse();
    SetUpVirtual(vrt, virt);
    // calloc starts a new level with tile 0 in every cell. For a loaded level set_level has
    // already put the grid in place.
    if (newmap) {
        map = static_cast<UINT8*>(calloc(static_cast<size_t>(static_cast<INT16>(kartbredd * karthojd)), 1));
        if (!map) error("map", 3);
    }
    loadgraphics(tilesheme);
    SetMCGA();
    clip_to_view();
    // Setting a VGA mode brings back the default colours, so the palette has to be loaded after
    // the mode switch.
    load_pal(PALETTE_FILE);
    Cls(0, VGA);
}

void exit() {
    SetText();
    free(mousepic);
    // Cleared so that a second call frees null, which does nothing.
    mousepic = nullptr;
}

// ---- the editing loop ----

void draw_objects(INT16 kartX, INT16 kartY) {
    if (hero)
        Put_TransSprite(static_cast<INT16>(startX - kartX + VIEW_X),
                        static_cast<INT16>(startY - kartY + VIEW_Y), hero, HERO_W, HERO_H, virt);
    // The count may come straight from a file, so the array's size bounds the loop as well.
    for (int i = 0; i < mapsaker.antalfiender && i < ENEMY_SLOTS; ++i) {
        const sakinfo& slot = mapsaker.fiender[i];
        int kind = slot.sort - 1;
        // A loaded file can name any kind: draw only the ones whose graphics are here.
        if (kind < 0 || kind >= ENEMY_KINDS || !fiende_sprite[kind]) continue;
        Put_TransSprite(static_cast<INT16>(slot.xkord - kartX + VIEW_X),
                        static_cast<INT16>(slot.ykord - kartY + VIEW_Y), fiende_sprite[kind],
                        static_cast<UINT16>(fiendesaker[kind].bredd),
                        static_cast<UINT16>(fiendesaker[kind].hojd), virt);
    }
}

void draw_status(INT16 kartX, INT16 kartY, INT16 valdtile) {
    print(274, 160, kartX, 31, virt);
    print(295, 160, kartY, 31, virt);
    print(135, 10, mapname, 50, virt);
    print(135, 26, mapsaker.antalfiender, 50, virt);
    // The chosen tile is drawn at row 180, so the vertical limits are opened to the screen for it
    // and set back to the view below. clear_beyond_map reads the same limits and would blank the
    // status area if they stayed open.
    Ymax = 199;
    Ymin = 0;
    draw_tile(150, 180, valdtile, virt);
    putbox(127, 180, 13, 5, 0, vrt);  // through vrt: columns 131 to 143, both digit places
    print(137, 180, valdtile, 31, virt);
    Ymax = VIEW_Y + VIEW_H;
    Ymin = VIEW_Y;
}

// Blanks the part of the view that the map does not cover. edit clears the surface only once,
// before its loop, so pixels from earlier frames could otherwise remain there after scrolling.
void clear_beyond_map(INT16 kartX, INT16 kartY) {
    UINT8* surface = segment_base(virt);
    if (!surface || segment_size(virt) < DISPLAY_BYTES) return;
    // The view is cut to the screen before any row is written. x1 and y1 are the first column and
    // row outside it.
    const INT32 x0 = Xmin < 0 ? 0 : Xmin, x1 = Xmax > SCREEN_W ? SCREEN_W : Xmax;
    const INT32 y0 = Ymin < 0 ? 0 : Ymin, y1 = Ymax > SCREEN_H ? SCREEN_H : Ymax;
    // Where the map lies on the screen, cut to the view.
    const INT32 left = VIEW_X - INT32{kartX}, top = VIEW_Y - INT32{kartY};
    // A map 10 tiles wide reaches 140 pixels to the right of left. right and bottom are exclusive
    // too.
    const INT32 right = left + INT32{kartbredd} * TILE_SIDE, bottom = top + INT32{karthojd} * TILE_SIDE;
    // Clamping left into the view, and right between mx0 and the view's edge, keeps the widths
    // below from going negative. A map wholly off to one side gives mx0 == mx1, and its rows are
    // blanked in full.
    const INT32 mx0 = left < x0 ? x0 : left > x1 ? x1 : left;
    const INT32 mx1 = right < mx0 ? mx0 : right > x1 ? x1 : right;
    for (INT32 y = y0; y < y1; ++y) {
        UINT8* row = surface + y * SCREEN_W;
        if (y < top || y >= bottom || mx0 == mx1) {
            if (x1 > x0) memset(row + x0, 0, static_cast<size_t>(x1 - x0));
            continue;
        }
        if (mx0 > x0) memset(row + x0, 0, static_cast<size_t>(mx0 - x0));
        if (x1 > mx1) memset(row + mx1, 0, static_cast<size_t>(x1 - mx1));
    }
}

// Guards every access edit makes to map, since the pointer can stand outside a small or scrolled
// map.
static bool cell_in_grid(INT16 x, INT16 y) { return x >= 0 && x < kartbredd && y >= 0 && y < karthojd; }

// Each pass reads the mouse, draws the scene into virt, applies scrolling, keys and buttons, then
// adds the status and copies the result to the screen. Scrolling and placing therefore show up in
// the scene one pass later.
void edit() {
    INT16 kartX = 0, kartY = 0;
    UINT16 mouseX = 0, mouseY = 0, mustryck;
    // 1 means the button may act, 0 that its present press is used up; releasing the button sets
    // it back to 1.
    INT16 Vtryck = 1, Htryck = 1;
    INT16 valdtile = 4;
    // While this is 1, the left button places enemies of kind k and the right button returns to
    // tile drawing.
    INT8 put_fiende = 0;
    INT16 k = 0;
    INT16 tempx, tempy;
    INT16 exit = 0;

    Cls(0, virt);
    do {
        mustryck = PollMouseStatus(&mouseX, &mouseY);
        // The mouse driver counts 0 to 639 across a screen of 320 pixels, so 639 becomes 319.
        mouseX >>= 1;

        drawmap(kartX, kartY, virt);
        clear_beyond_map(kartX, kartY);
        Put_TransSprite(static_cast<INT16>(mouseX), static_cast<INT16>(mouseY), mousepic, POINTER_W,
                        POINTER_H, virt);
        draw_objects(kartX, kartY);

        if (mouseX < 10) {
            kartX = static_cast<INT16>(kartX - 2);
            // Needed because the right-hand limit can be odd: from 399, steps of 2 lead to 1 and
            // then to -1.
            if (kartX < 0) kartX = 0;
        }
        if (mouseX > 305) {
            kartX = static_cast<INT16>(kartX + 2);
            // A map 50 tiles wide is 700 pixels, so kartX stops at 399.
            INT16 bound = static_cast<INT16>(kartbredd * TILE_SIDE - 301);
            if (kartX > bound) kartX = bound;
        }
        // kartY starts at 0 and moves only in twos, so it stays even and the test above zero is
        // enough to keep it from going negative.
        if (mouseY < 25 && kartY > 0) kartY = static_cast<INT16>(kartY - 2);
        if (mouseY > 172 && kartY < karthojd * TILE_SIDE - 151) kartY = static_cast<INT16>(kartY + 2);

        // Asking first keeps getch from halting the loop when no key is waiting.
        if (kbhit()) {
            switch (getch()) {
                case 27: exit = 1; break;
                case 'A':
                case 'a':
                    // Wraps around: with 88 tiles, 87 is followed by 0. A larger number picked up
                    // from a loaded map also returns to 0.
                    if (++valdtile > AntalTiles - 1) valdtile = 0;
                    break;
                case 'Z':
                case 'z':
                    if (--valdtile < 0) valdtile = static_cast<INT16>(AntalTiles - 1);
                    break;
                case 'H':
                case 'h':
                    startX = static_cast<UINT16>(mouseX + kartX - 9);
                    startY = static_cast<UINT16>(mouseY + kartY - 24);
                    // The start is kept twice: draw_objects shows startX and startY, while savemap
                    // writes the header.
                    mapsaker.startx = static_cast<INT16>(startX);
                    mapsaker.starty = static_cast<INT16>(startY);
                    break;
                case 'E':
                case 'e': {
                    // Goes straight to the screen, because text in virt would not appear until the
                    // Flip at the end of the pass. That Flip also wipes the prompt away.
                    print(40, 5, "enemy:", 31, VGA);
                    INT16 number = 0;
                    input(64, 5, number, 31, 0);
                    // The menu's number 1..ENEMY_KINDS names kind number - 1.
                    if (number >= 1 && number <= ENEMY_KINDS && mapsaker.vald_fiende[number - 1] == 1 &&
                        fiende_sprite[number - 1]) {
                        k = number;
                        put_fiende = 1;
                    }
                    break;
                }
                case 'S':
                case 's':
                    // The message stays until a key is pressed, since the next Flip would replace
                    // it at once.
                    print(20, 150, savemap(mapname) ? "map saved" : "couldnt save map", 31, VGA);
                    getch();
                    break;
                default: break;
            }
        }

        if (!(mustryck & 1) && Vtryck == 0) Vtryck = 1;
        if ((mustryck & 1) && Vtryck == 1) {
            if (put_fiende) {
                // Takes the first free slot. When all are in use, the click places nothing.
                for (sakinfo& slot : mapsaker.fiender) {
                    if (slot.sort != 0) continue;
                    slot.xkord = static_cast<INT16>(mouseX + kartX - 9);
                    slot.ykord = static_cast<INT16>(mouseY + kartY - 24);
                    // k is the number as typed, counted from 1, so a placed enemy can never look
                    // like a free slot.
                    slot.sort = static_cast<INT8>(k);
                    if (mapsaker.antalfiender < ENEMY_SLOTS) ++mapsaker.antalfiender;
                    // Uses up this press, so holding the button does not drop another enemy on
                    // every pass. Tile drawing leaves Vtryck at 1 on purpose of dragging: each
                    // pass paints the cell under the pointer.
                    Vtryck = 0;
                    break;
                }
            } else {
                maptile(static_cast<INT16>(mouseX + kartX), static_cast<INT16>(mouseY + kartY), tempx, tempy);
                if (cell_in_grid(tempx, tempy)) map[tempy * kartbredd + tempx] = static_cast<UINT8>(valdtile);
            }
        }

        if (!(mustryck & 2) && Htryck == 0) Htryck = 1;
        if ((mustryck & 2) && Htryck == 1) {
            if (put_fiende) {
                put_fiende = 0;
                // Without this, the same press would go on to pick up a tile in the next pass, as
                // put_fiende is 0 by then.
                Htryck = 0;
            } else {
                maptile(static_cast<INT16>(mouseX + kartX), static_cast<INT16>(mouseY + kartY), tempx, tempy);
                if (cell_in_grid(tempx, tempy)) valdtile = map[tempy * kartbredd + tempx];
            }
        }

        // Drawn after the input is handled, so a newly chosen tile shows in the same pass.
        draw_status(kartX, kartY, valdtile);

        // Copying right after the vertical retrace begins keeps the picture from tearing.
        WaitRetrace();
        Flip(virt, VGA);
    } while (!exit);
}
