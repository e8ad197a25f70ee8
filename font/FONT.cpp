// The built-in 3 x 5 font and line entry in graphics mode.
#include "FONT.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "graphics/GRAFIK2.h"
#include "platform/dos.h"

// A character's position here is its glyph index; the last entry, '%', is also the glyph of
// every character outside the font.
const char teckenord[51] = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q',
    'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '(', ')', ',', '.', '?', ':', '1', '2',
    '3', '4', '5', '6', '7', '8', '9', '0', '!', '/', '*', '-', '+', '<', '>', '=', '%',
};

// [glyph][row][column], row 0 at the top; 1 draws the pixel, 0 leaves it untouched.
const char tecken[51][5][3] = {
    {{0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}, {1, 0, 1}},  // a
    {{1, 1, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 1}, {1, 1, 0}},  // b
    {{0, 1, 1}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 1}},  // c
    {{1, 1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 0}},  // d
    {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}},  // e
    {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}},  // f
    {{1, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 0, 1}, {1, 1, 1}},  // g
    {{1, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}, {1, 0, 1}},  // h
    {{1, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 1}},  // i
    {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}},  // j
    {{1, 0, 1}, {1, 0, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 1}},  // k
    {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 1}},  // l
    {{1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1, 0, 1}},  // m
    {{1, 1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}},  // n
    {{1, 1, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 1}},  // o
    {{1, 1, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0}, {1, 0, 0}},  // p
    {{1, 1, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},  // q
    {{1, 1, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 1}, {1, 0, 1}},  // r
    {{0, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}},  // s
    {{1, 1, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},  // t
    {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 1}},  // u
    {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}},  // v
    {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}},  // w
    {{1, 0, 1}, {1, 0, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 1}},  // x
    {{1, 0, 1}, {1, 0, 1}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}},  // y
    {{1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}},  // z
    {{0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},  // (
    {{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}},  // )
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},  // ,
    {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},  // .
    {{1, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},  // ?
    {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 0}},  // :
    {{0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 0}, {1, 1, 1}},  // 1
    {{1, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}},  // 2
    {{1, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}},  // 3
    {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {0, 0, 1}},  // 4
    {{1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 1, 0}},  // 5
    {{0, 1, 1}, {1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}},  // 6
    {{1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},  // 7
    {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 0, 1}, {1, 1, 1}},  // 8
    {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 0}},  // 9
    {{0, 1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {0, 1, 0}},  // 0
    {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},  // !
    {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}},  // /
    {{0, 0, 0}, {1, 0, 1}, {0, 1, 0}, {1, 0, 1}, {0, 0, 0}},  // *
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}},  // -
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 0}},  // +
    {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  // <
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},  // >
    {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},  // =
    {{1, 0, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}},  // %
};

namespace {

// What drawing needs of the tables above, worked out once: each character's glyph (its first
// place in teckenord among the 50 letters, else '%') and each glyph row's pixels as bits,
// bit 0 the leftmost column.
struct Glyphs {
    uint8_t index[256];
    uint8_t rows[51][5];
};

const Glyphs& glyphs() {
    static const Glyphs g = [] {
        Glyphs t{};
        for (int c = 0; c < 256; ++c) t.index[c] = 50;
        for (int j = 49; j >= 0; --j)
            t.index[static_cast<unsigned char>(teckenord[j])] = static_cast<uint8_t>(j);
        for (int n = 0; n < 51; ++n)
            for (int k = 0; k < 5; ++k)
                for (int l = 0; l < 3; ++l)
                    if (tecken[n][k][l] != 0) t.rows[n][k] |= static_cast<uint8_t>(1 << l);
        return t;
    }();
    return g;
}

}  // namespace

// Each glyph pixel lands where Putpixel would put it, with its checks, the surface looked up
// once per text.
void print(INT16 x, INT16 y, const char* streng, UINT8 col, UINT16 vart) {
    const Glyphs& g = glyphs();
    UINT8* base = nullptr;
    size_t size = 0;
    bool looked_up = false;
    INT16 penx = x;

    for (const char* p = streng; *p; ++p) {
        const char c = *p;
        if (c != ' ') {
            // The comma hangs one pixel below the line.
            const INT16 plus = (c == ',') ? 1 : 0;
            const uint8_t* rows = g.rows[g.index[static_cast<unsigned char>(c)]];
            for (INT16 k = 0; k < 5; k++) {
                if (!rows[k]) continue;
                const UINT16 Y = static_cast<UINT16>(y + k + plus);
                if (Y >= SCREEN_H) continue;
                if (!looked_up) {
                    base = segment_base(vart);
                    size = segment_size(vart);
                    looked_up = true;
                }
                if (!base) return;
                for (INT16 l = 0; l < 3; l++) {
                    if (!(rows[k] >> l & 1)) continue;
                    const UINT16 X = static_cast<UINT16>(penx + l);
                    if (X >= SCREEN_W) continue;
                    const UINT16 at = static_cast<UINT16>((Y << 8) + (Y << 6) + X);
                    if (at < size) base[at] = col;
                }
            }
        }
        penx += 4;
    }
}

void print(INT16 x, INT16 y, INT16 tal, UINT8 col, UINT16 vart) {
    print(x, y, static_cast<INT32>(tal), col, vart);
}

void print(INT16 x, INT16 y, INT32 tal, UINT8 col, UINT16 vart) {
    // Decimal, a '-' before negative numbers, as "%ld" writes it.
    char string[12];
    char* p = string + sizeof string;
    *--p = '\0';
    uint32_t magnitude = tal < 0 ? 0u - static_cast<uint32_t>(tal) : static_cast<uint32_t>(tal);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (tal < 0) *--p = '-';
    print(x, y, p, col, vart);
}

// The underline under the cell of character number `pos`, one pixel to the right.
static void cursor(INT16 x, INT16 y, INT16 pos, UINT8 col) {
    for (INT16 i = 1; i <= 3; i++) Putpixel(x + 4 * pos + i, y + 5, col, VGA);
}

static bool accepted(INT8 ch) { return ch == ' ' || (ch >= 0x28 && ch <= 0x7A); }

void input(INT16 x, INT16 y, char*& string, UINT8 col, UINT8 col2, UINT16 capacity) {
    INT16 bokstav = 0;
    INT8 ch;

    if (capacity > 0) string[0] = 0;
    for (;;) {
        cursor(x, y, bokstav, col);
        ch = static_cast<INT8>(getch());
        cursor(x, y, bokstav, col2);

        if (ch == 13) return;
        if (accepted(ch)) {
            // A full buffer, or a glyph that would reach past the right edge, takes nothing.
            const bool room = bokstav + 1 < capacity;
            const bool on_screen = x + 4 * bokstav + 2 <= 319;
            if (room && on_screen) {
                string[bokstav] = ch;
                string[bokstav + 1] = 0;
                print(x, y, string, col, VGA);
                bokstav++;
            }
        } else if (ch == 8 && bokstav > 0) {
            bokstav--;
            string[bokstav] = 0;
            for (INT16 j = 0; j < 6; j++)
                for (INT16 i = 0; i < 4 * bokstav + 4; i++) Putpixel(x + i, y + j, col2, VGA);
            print(x, y, string, col, VGA);
        }
    }
}

void input(INT16 x, INT16 y, INT16& tal, INT8 col, INT8 col2) {
    char string[30];
    char* text = string;

    input(x, y, text, static_cast<UINT8>(col), static_cast<UINT8>(col2), sizeof string);

    const char* p = string;
    while (isspace(static_cast<unsigned char>(*p))) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        p++;
    }
    // Accumulated in 32 bits with wrap; only the low 16 bits are kept.
    UINT32 value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + static_cast<UINT32>(*p - '0');
        p++;
    }
    if (negative) value = 0u - value;
    tal = static_cast<INT16>(static_cast<UINT16>(value));
}
