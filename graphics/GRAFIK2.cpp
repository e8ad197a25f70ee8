// Graphics library: surfaces by segment handle, virtual screens, the clip window, sprite
// blitters, boxes and bars, the palette, whole-file loading and the fatal-error exit.
#include "GRAFIK2.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"

INT16 Xmin = 0, Xmax = 319, Ymin = 0, Ymax = 199;

namespace {

constexpr UINT16 INPUT_STATUS = 0x3DA;
constexpr UINT8 VRETRACE = 0x08;
constexpr UINT16 DAC_READ_INDEX = 0x3C7;
constexpr UINT16 DAC_WRITE_INDEX = 0x3C8;
constexpr UINT16 DAC_DATA = 0x3C9;

// Bytes of a surface that may be touched: a sized virtual screen can be smaller than 64,000.
size_t surface_bytes(UINT16 handle) { return std::min(segment_size(handle), DISPLAY_BYTES); }

void set_mode(UINT8 mode) {
    REGS regs{};
    regs.h.ah = 0x00;
    regs.h.al = mode;
    int86(0x10, &regs, &regs);
}

// The working values of one blit. Offsets are kept wide so no cut can wrap them.
struct blitplan {
    ptrdiff_t langd;         // pixels drawn per row
    ptrdiff_t height;        // rows drawn
    ptrdiff_t offset1;       // surface byte of the first pixel written
    ptrdiff_t offset2;       // sprite byte of the first pixel read
    ptrdiff_t offset_plus;   // added to the surface index after each row
    ptrdiff_t offset2_plus;  // added to the sprite index after each row
};

// Cuts a sprite to the clip window and returns false when nothing is left to draw. The
// mirrored blitter writes each row right to left from the sprite's rightmost column, and its
// right bound Xmax is inside the window. A sprite larger than the window is cut on both sides.
// The window is held to the surface, so a bad bound cannot send a write outside it.
[[gnu::always_inline]] inline bool plan_blit(INT16 x, INT16 y, UINT16 bredd, UINT16 hojd, bool mirrored,
                                             blitplan& p) {
    if (bredd == 0 || hojd == 0) return false;

    const ptrdiff_t xmin = std::max<ptrdiff_t>(Xmin, 0);
    const ptrdiff_t ymin = std::max<ptrdiff_t>(Ymin, 0);
    const ptrdiff_t ymax = std::min<ptrdiff_t>(Ymax, SCREEN_H - 1);
    const ptrdiff_t xend = std::min<ptrdiff_t>(Xmax, SCREEN_W - 1) + (mirrored ? 1 : 0);
    const ptrdiff_t right = ptrdiff_t{x} + bredd;  // one past the sprite's rightmost column
    const ptrdiff_t bottom = ptrdiff_t{y} + hojd;

    if (x >= xmin && right <= xend && y >= ymin && bottom <= ymax) {
        p.langd = bredd;
        p.height = hojd;
        p.offset2 = 0;
        p.offset2_plus = 0;
        if (mirrored) {
            p.offset1 = ptrdiff_t{SCREEN_W} * y + right - 1;
            p.offset_plus = ptrdiff_t{SCREEN_W} + bredd;
        } else {
            p.offset1 = ptrdiff_t{SCREEN_W} * y + x;
            p.offset_plus = ptrdiff_t{SCREEN_W} - bredd;
        }
        return true;
    }

    const ptrdiff_t leftcut = x < xmin ? xmin - x : 0;
    const ptrdiff_t rightcut = right > xend ? right - xend : 0;
    const ptrdiff_t topcut = y < ymin ? ymin - y : 0;
    const ptrdiff_t bottomcut = bottom > ymax ? bottom - ymax : 0;

    p.langd = ptrdiff_t{bredd} - leftcut - rightcut;
    p.height = ptrdiff_t{hojd} - topcut - bottomcut;
    if (p.langd < 1 || p.height < 1) return false;

    // Plain rows skip their cut-off left pixels; mirrored rows start with the bytes that
    // would have landed right of the window.
    const ptrdiff_t xstart = mirrored ? -rightcut : leftcut;
    const ptrdiff_t firstrow = y + topcut;
    p.offset2 = (mirrored ? rightcut : leftcut) + topcut * bredd;
    p.offset1 = ptrdiff_t{SCREEN_W} * firstrow + (mirrored ? right - 1 : x) + xstart;
    p.offset2_plus = ptrdiff_t{bredd} - p.langd;
    p.offset_plus = mirrored ? p.langd + SCREEN_W : SCREEN_W - p.langd;
    return true;
}

// The surface a blit writes to, or null when the handle names nothing. A sized virtual
// screen smaller than a surface loses the rows that would pass its end.
[[gnu::always_inline]] inline UINT8* blit_target(UINT16 vart, bool mirrored, blitplan& p) {
    UINT8* base = segment_base(vart);
    if (!base) return nullptr;
    const ptrdiff_t size = static_cast<ptrdiff_t>(surface_bytes(vart));
    if (size < ptrdiff_t{DISPLAY_BYTES}) {
        const ptrdiff_t last = mirrored ? p.offset1 : p.offset1 + p.langd - 1;
        const ptrdiff_t fit = last < size ? (size - 1 - last) / SCREEN_W + 1 : 0;
        p.height = std::min(p.height, fit);
        if (p.height < 1) return nullptr;
    }
    return base;
}

#if defined(__SSE2__)
// Sixteen pixels at once: the sprite's where it is not transparent, the surface's where it is.
inline __m128i keyed(__m128i sprite, __m128i surface) {
    const __m128i clear = _mm_cmpeq_epi8(_mm_set1_epi8(static_cast<char>(SEE_THROUGH)), sprite);
    return _mm_xor_si128(sprite, _mm_and_si128(_mm_xor_si128(sprite, surface), clear));
}

// The sixteen bytes in the opposite order.
inline __m128i reversed(__m128i v) {
    v = _mm_shufflelo_epi16(v, 0x1B);
    v = _mm_shufflehi_epi16(v, 0x1B);
    v = _mm_shuffle_epi32(v, 0x4E);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// Where sprite bytes i..i+15 of a row go: mirrored rows put them at dst[-i-15..-i], reversed.
template <bool mirrored>
inline __m128i* at_16(UINT8* dst, ptrdiff_t i) {
    return reinterpret_cast<__m128i*>(mirrored ? dst - i - 15 : dst + i);
}

template <bool mirrored>
inline __m128i sprite_16(const UINT8* src, ptrdiff_t i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    return mirrored ? reversed(v) : v;
}

inline __m128i load_8(const UINT8* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
#endif

// One row of a transparent blit, written leftwards from dst when mirrored. Every pixel of the
// row is stored, the surface's own where the sprite is transparent. A row's last group of
// pixels may overlap the one before; its surface pixels are read before anything of the row
// is stored, so they are the old ones (which also keeps the read from waiting on the store),
// and the overlap is stored twice with the same values.
template <bool mirrored>
inline void trans_row(UINT8* __restrict dst, const UINT8* __restrict src, ptrdiff_t langd) {
#if defined(__SSE2__)
    if (langd >= 16) {
        const ptrdiff_t last = langd - 16;
        const __m128i last_pixels =
            keyed(sprite_16<mirrored>(src, last), _mm_loadu_si128(at_16<mirrored>(dst, last)));
        for (ptrdiff_t i = 0; i < last; i += 16) {
            __m128i* at = at_16<mirrored>(dst, i);
            _mm_storeu_si128(at, keyed(sprite_16<mirrored>(src, i), _mm_loadu_si128(at)));
        }
        _mm_storeu_si128(at_16<mirrored>(dst, last), last_pixels);
        return;
    }
    if (!mirrored && langd >= 8) {
        const __m128i first = keyed(load_8(src), load_8(dst));
        const __m128i second = keyed(load_8(src + langd - 8), load_8(dst + langd - 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + langd - 8), second);
        return;
    }
#endif
    constexpr ptrdiff_t step = mirrored ? -1 : 1;
    for (ptrdiff_t i = 0; i < langd; ++i) dst[i * step] = src[i] == SEE_THROUGH ? dst[i * step] : src[i];
}

template <bool mirrored>
void trans_blit(INT16 x, INT16 y, const UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart) {
    blitplan p;
    if (!plan_blit(x, y, bredd, hojd, mirrored, p)) return;
    UINT8* base = blit_target(vart, mirrored, p);
    if (!base) return;
    // The surface index ends a row langd bytes on (or back, when mirrored) from its start.
    const ptrdiff_t row_end = mirrored ? -p.langd : p.langd;
    UINT8* dst = base + p.offset1;
    const UINT8* src = sprt + p.offset2;
    for (ptrdiff_t row = 0; row < p.height; ++row) {
        trans_row<mirrored>(dst, src, p.langd);
        dst += row_end + p.offset_plus;
        src += p.langd + p.offset2_plus;
    }
}

// One row of an opaque copy. Short rows, the cut tiles at the view's edges, take two
// overlapping moves of a fixed size instead of a call.
[[gnu::always_inline]] inline void copy_row(UINT8* __restrict dst, const UINT8* __restrict src, ptrdiff_t n) {
    if (n >= 16) {
        std::memcpy(dst, src, static_cast<size_t>(n));
    } else if (n >= 8) {
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(dst, src, 2);
        std::memcpy(dst + n - 2, src + n - 2, 2);
    } else if (n == 1) {
        dst[0] = src[0];
    }
}

// Rows of opaque copies; with a constant width the compiler makes each a fixed-size move.
[[gnu::always_inline]] inline void solid_rows(UINT8* __restrict dst, const UINT8* __restrict src,
                                              ptrdiff_t langd, ptrdiff_t height, ptrdiff_t offset_plus,
                                              ptrdiff_t offset2_plus) {
    for (ptrdiff_t row = 0; row < height; ++row) {
        copy_row(dst, src, langd);
        dst += langd + offset_plus;
        src += langd + offset2_plus;
    }
}

// Two surfaces are two reservations and never overlap. Sixty-four bytes a step keep the
// copy bound by the stores rather than by the library's string move.
void copy_surface(UINT8* __restrict to, const UINT8* __restrict from, size_t bytes) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 64 <= bytes; i += 64) {
        const __m128i* s = reinterpret_cast<const __m128i*>(from + i);
        __m128i* d = reinterpret_cast<__m128i*>(to + i);
        const __m128i a = _mm_loadu_si128(s), b = _mm_loadu_si128(s + 1), c = _mm_loadu_si128(s + 2),
                      e = _mm_loadu_si128(s + 3);
        _mm_storeu_si128(d, a);
        _mm_storeu_si128(d + 1, b);
        _mm_storeu_si128(d + 2, c);
        _mm_storeu_si128(d + 3, e);
    }
#endif
    std::memcpy(to + i, from + i, bytes - i);
}

}  // namespace

void SetMCGA() { set_mode(0x13); }

void SetText() { set_mode(0x03); }

void Cls(UINT8 Col, UINT16 Where) {
    if (UINT8* base = segment_base(Where)) std::memset(base, Col, surface_bytes(Where));
}

void Flip(UINT16 source, UINT16 dest) {
    if (source == dest) return;
    const UINT8* from = segment_base(source);
    if (!from) return;
    const size_t bytes = std::min(surface_bytes(source), surface_bytes(dest));
    // Onto the display through the machine's block move, which notes the rows that changed.
    if (dest == VGA) display_copy(from, bytes);
    else if (UINT8* to = segment_base(dest)) copy_surface(to, from, bytes);
}

void WaitRetrace() {
    while (inportb(INPUT_STATUS) & VRETRACE) {
    }
    while (!(inportb(INPUT_STATUS) & VRETRACE)) {
    }
}

void Putpixel(UINT16 X, UINT16 Y, UINT8 Col, UINT16 Where) {
    if (X >= SCREEN_W || Y >= SCREEN_H) return;
    const UINT16 at = static_cast<UINT16>((Y << 8) + (Y << 6) + X);
    UINT8* base = segment_base(Where);
    if (base && at < segment_size(Where)) base[at] = Col;
}

void SetUpVirtual(UINT8*& Virscr, UINT16& Vaddr) { SetUpVirtual(Virscr, Vaddr, DISPLAY_BYTES); }

void SetUpVirtual(UINT8*& Virscr, UINT16& Vaddr, UINT32 size) {
    // Four bytes more than asked, because the pointer designates byte 4 of the block.
    UINT8* base = nullptr;
    const UINT16 segment = size <= UINT32{0xFFFFFFFF} - 4 ? dos_allocmem(size + 4, &base) : 0;
    if (segment == 0 || !base) dos_exit(1);
    Vaddr = segment;
    Virscr = base + 4;
}

void ShutDown(UINT8*& Virscr) {
    if (Virscr) dos_freemem(Virscr - 4);
}

void Put_TransSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart) {
    trans_blit<false>(x, y, sprt, bredd, hojd, vart);
}

void Put_ReverseTransSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart) {
    trans_blit<true>(x, y, sprt, bredd, hojd, vart);
}

void Put_SolidSprite(INT16 x, INT16 y, UINT8* sprt, UINT16 bredd, UINT16 hojd, UINT16 vart) {
    blitplan p;
    if (!plan_blit(x, y, bredd, hojd, false, p)) return;
    UINT8* base = blit_target(vart, false, p);
    if (!base) return;
    UINT8* dst = base + p.offset1;
    const UINT8* src = sprt + p.offset2;
    // Whole tiles are most of every frame's blits: their rows become fixed-size moves.
    if (p.langd == TILE_SIDE && p.offset2_plus == 0)
        solid_rows(dst, src, TILE_SIDE, p.height, SCREEN_W - TILE_SIDE, 0);
    else solid_rows(dst, src, p.langd, p.height, p.offset_plus, p.offset2_plus);
}

namespace {

// Rows of a box as seen from `vart`, cut to the 320 x 200 pixels there: a box placed partly
// off the surface fills only its part on it. A pointer into a block smaller than a surface
// (a small sized virtual screen) fills nothing past the block's end.
void fill_rows(INT16 x, INT16 y, INT32 langd, INT16 hojd, UINT8 col, UINT8* vart) {
    const INT32 x0 = std::max<INT32>(x, 0), x1 = std::min<INT32>(INT32{x} + langd, SCREEN_W);
    const INT32 y0 = std::max<INT32>(y, 0), y1 = std::min<INT32>(INT32{y} + hojd, SCREEN_H);
    if (x0 >= x1) return;
    size_t room = 0;
    const bool in_block = block_room(vart, &room);
    for (INT32 row = y0; row < y1; ++row) {
        const size_t at = static_cast<size_t>(x0 + row * ptrdiff_t{SCREEN_W});
        size_t n = static_cast<size_t>(x1 - x0);
        if (in_block) {
            if (at >= room) break;
            n = std::min(n, room - at);
        }
        std::memset(vart + at, col, n);
    }
}

}  // namespace

void putbox(INT16 x, INT16 y, INT16 langd, INT16 hojd, UINT8 col, UINT8* vart) {
    fill_rows(x, y, langd, hojd, col, vart);
}

void put_energibox(INT16 x, INT16 y, INT16 energi, INT16 hojd, UINT8 col, INT16 maxenergi, INT16 boxlangd,
                   UINT8* vart) {
    if (maxenergi <= 0 || energi < 0) return;
    // The fraction is rounded to single precision first, so 7 of 10 in 10 pixels fills 6.
    const float procent = static_cast<float>(energi) / static_cast<float>(maxenergi);
    const INT32 langd = static_cast<INT32>(boxlangd * static_cast<double>(procent));
    fill_rows(x, y, langd, hojd, col, vart);
}

INT16 distans(INT16 x1, INT16 y1, INT16 x2, INT16 y2) {
    const INT16 dx = static_cast<INT16>(x1 - x2);
    const INT16 dy = static_cast<INT16>(y1 - y2);
    const double svar = std::hypot(static_cast<double>(std::abs(dx)), static_cast<double>(std::abs(dy)));
    return static_cast<INT16>(static_cast<INT32>(svar));
}

void Pal(UINT8 Col, UINT8 R, UINT8 G, UINT8 B) {
    outportb(DAC_WRITE_INDEX, Col);
    outportb(DAC_DATA, R);
    outportb(DAC_DATA, G);
    outportb(DAC_DATA, B);
}

void GetPal(UINT8 Col, UINT8& R, UINT8& G, UINT8& B) {
    outportb(DAC_READ_INDEX, Col);
    const UINT8 rr = inportb(DAC_DATA);
    const UINT8 gg = inportb(DAC_DATA);
    const UINT8 bb = inportb(DAC_DATA);
    R = rr;
    G = gg;
    B = bb;
}

INT16 load_pal(const char* file) {
    FILE* f = dos_fopen(file, "rb");
    if (!f) return 0;
    // Entries past the end of a short file become black.
    UINT8 pal[256][3] = {};
    std::fread(pal, sizeof pal, 1, f);
    std::fclose(f);
    for (int i = 0; i < 256; ++i) Pal(static_cast<UINT8>(i), pal[i][0], pal[i][1], pal[i][2]);
    return 1;
}

INT16 load_col(const char* file, UINT8* dcol) {
    FILE* f = dos_fopen(file, "rb");
    if (!f) return 0;
    std::fread(dcol, 256, 1, f);
    std::fclose(f);
    return 1;
}

INT16 load_file(const char* file, UINT8*& ptr, INT16 size) {
    const INT32 bytes = size;  // widened with its sign: 32,768 and above ask for nothing
    ptr = bytes > 0 ? static_cast<UINT8*>(std::calloc(static_cast<size_t>(bytes), 1)) : nullptr;
    if (!ptr) return 0;
    FILE* f = dos_fopen(file, "rb");
    if (!f) return 0;
    std::fread(ptr, static_cast<size_t>(bytes), 1, f);
    std::fclose(f);
    return 1;
}

INT16 norm_load_file(const char* file, void* ptr, INT16 size) {
    FILE* f = dos_fopen(file, "rb");
    if (!f) return 0;
    std::fread(ptr, static_cast<UINT16>(size), 1, f);
    std::fclose(f);
    return 1;
}

INT16 save_file(const char* file, const UINT8* ptr, INT16 size) {
    const void* pieces[] = {ptr};
    const size_t sizes[] = {static_cast<UINT16>(size)};
    return dos_write_file(file, pieces, sizes, 1) ? 1 : 0;
}

void error(const char* name, INT8 sort) {
    SetText();
    switch (sort) {
        case 1: dos_printf("\nCould not find file %s!", name); break;
        case 2: dos_printf("\n%s driver not found!", name); break;
        case 3: dos_printf("\nNot enough memory when allocating %s!", name); break;
        case 4: dos_printf("\nError when saving file %s!", name); break;
        default: dos_printf("\n%s", name); break;
    }
    dos_printf("\n Push any key to exit...");
    // A key left waiting (the Enter that ended the last entry) must not take the message
    // away before it has been read.
    while (kbhit()) getch();
    getch();
    dos_exit(1);
}
