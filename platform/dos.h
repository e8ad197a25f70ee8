// The PC the editor runs on: what a DOS program reached through interrupts, ports, the
// display segment, the keyboard, the text console, DOS file names and process exit.
// Both backends (a real window, or a scripted headless machine) implement it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---- CPU registers for software interrupts ----
struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    uint16_t es, cs, ss, ds;
};

// Interrupt 10h (BIOS video: AH=0 sets mode AL, 03h text, 13h graphics) and 33h (mouse driver).
// The same record may be passed as input and output. Returns AX after the call.
int int86(int intno, REGS* inregs, REGS* outregs);
int int86x(int intno, REGS* inregs, REGS* outregs, SREGS* segregs);

// ---- I/O ports: 3C7h/3C8h/3C9h DAC, 3DAh input status 1 (bit 3 = vertical retrace) ----
uint8_t inportb(uint16_t port);
void outportb(uint16_t port, uint8_t value);

// ---- memory by segment ----
// A segment handle names byte 0 of a block. 0xA000 names the 64,000-byte display memory.
constexpr uint16_t DISPLAY_SEGMENT = 0xA000;
constexpr size_t DISPLAY_BYTES = 64000;
// Reserve a zero-filled block of `bytes` and give it a segment of its own. Returns the segment
// and stores byte 0's address in *base; returns 0 (and stores null) when no memory is left.
uint16_t dos_allocmem(uint32_t bytes, uint8_t** base);
// Release a block from dos_allocmem, given its byte 0.
void dos_freemem(uint8_t* base);
// Byte 0 of the block a segment names; null for a segment that names nothing. Taking the
// display's pointer counts as writing anywhere in display memory during the frame it is
// taken in: a program takes it again for each drawing operation, as the graphics library
// does, and keeps no pointer to the display from one frame to the next.
uint8_t* segment_base(uint16_t segment);
// Copy `bytes` (at most 64,000) from `from` to the start of display memory, as a block move
// would; the display also learns which rows changed, so showing it needs no search.
void display_copy(const uint8_t* from, size_t bytes);
// Size of the block a segment names (64,000 for the display, 0 for nothing).
size_t segment_size(uint16_t segment);
// The bytes from `p` to the end of the block it lies in (a block of dos_allocmem, or display
// memory) in *room; false when it lies in none.
bool block_room(const uint8_t* p, size_t* room);

// ---- keyboard (BIOS codes: ASCII, or 0 followed by a scan code) ----
int kbhit();  // nonzero when a key code is waiting
int getch();  // blocking read of one key code, no echo

// ---- text console, 80 x 25, positions from (1, 1) ----
enum { _NOCURSOR = 0, _SOLIDCURSOR = 1, _NORMALCURSOR = 2 };
void clrscr();
void textcolor(int colour);
void textbackground(int colour);
void _setcursortype(int shape);
void gotoxy(int x, int y);
int wherex();
int wherey();
void cputs(const char* text);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Echoed reads: skip leading spaces and Enters, echo what is typed at the cursor, end at the
// first character that does not belong to the entry and leave it pending for the next read.
// A number is an optional sign and decimal digits, kept in 16 bits; with no digit nothing is
// stored and 0 is returned. A word takes at most capacity - 1 characters; further ones are
// ignored and not echoed. Both return 1 when something was stored.
int cscan_number(int16_t* value);
int cscan_word(char* buffer, size_t capacity);

// Standard output: in text mode it appears on the console at the cursor, and on the
// process's standard error too, so a terminal launch shows it.
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- files by DOS names ("\" separates, relative to the working directory) ----
// Reading looks existing names up case-insensitively, and so does writing: a write replaces
// the file whose name matches case-insensitively and keeps its name. Only regular files are
// opened: a folder, FIFO, device or socket is a file that cannot be opened, and opening never
// waits.
FILE* dos_fopen(const char* name, const char* mode);
// Replace (or create) a whole file from `count` pieces without ever leaving it damaged:
// a temporary file in the same folder is written, flushed and closed, then renamed over
// the old one, keeping its permissions, and its owner and group where the process may set
// them. A file with other hard links, or in a folder that cannot be written, is rewritten in
// place instead. A read-only file is refused. Returns 1 on success, 0 when any step failed.
int dos_write_file(const char* name, const void* const* pieces, const size_t* sizes, int count);
// The name, as it stands in its folder, of the regular file that a write of `name` would
// replace, into `found` (of `size` bytes); false when a write would create a new file.
bool dos_existing_name(const char* name, char* found, size_t size);
// From now on names are the program's own and stay inside the game folder: an empty name,
// one that starts at a root, or one whose ".." climbs above the folder is refused by every
// open and write. Until then (tools, tests) names are host paths too.
void dos_keep_names_inside(bool keep = true);
// While on, names are host paths taken exactly as given: "\\" is no separator and no name is
// matched case-insensitively. Tools turn it on around the files a user names on their command
// line, which are this system's paths, not the game's DOS names. Returns the previous setting.
bool dos_exact_names(bool exact);
// Why the last open by name failed, or a name was refused, in a few words ("no such file", "a folder",
// "not a regular file", "outside the game folder", ...).
const char* dos_file_problem();

// ---- process end ----
[[noreturn]] void dos_exit(int status);  // normal exit: handlers run, streams flushed
[[noreturn]] void dos_abort();           // "Abnormal program termination", status 3, nothing else
