/*
 * Turns rows of 8-bit colour indexes into 32-bit pixels through a lookup table, keeping in a
 * shadow the indexes last converted. convert_all fills the output and the shadow; after it,
 * convert_changes compares each row with the shadow and redoes only the span that differs. Changed
 * table entries alone go unnoticed there, so a new table calls for convert_all.
 */
#include "present_convert.h"

#include <bit>
#include <cstring>

namespace sdl {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// memcpy allows any alignment of p.
uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Where two rows of `width` bytes that are known to differ first and last differ; eight
// bytes compared at a time.
int first_difference(const uint8_t* a, const uint8_t* b, int width) {
    // The rows must differ, since the closing loop has no bound of its own.
    int i = 0;
    if constexpr (kLittleEndian) {
        // Little-endian order puts the first byte in the lowest bits: if byte 2 is the first to
        // differ, 16 to 23 zero bits precede it, and dividing by 8 gives 2.
        for (; i + 8 <= width; i += 8)
            if (uint64_t d = load64(a + i) ^ load64(b + i)) return i + std::countr_zero(d) / 8;
    }
    while (a[i] == b[i]) ++i;
    return i;
}

int last_difference(const uint8_t* a, const uint8_t* b, int width) {
    int i = width;
    if constexpr (kLittleEndian) {
        // Mirrored from the end: with i = 320 and byte 317 the last to differ, 16 to 23 leading
        // zeros give 320 - 1 - 2 = 317.
        for (; i >= 8; i -= 8)
            if (uint64_t d = load64(a + i - 8) ^ load64(b + i - 8)) return i - 1 - std::countl_zero(d) / 8;
    }
    do --i;
    while (a[i] == b[i]);
    return i;
}

}  // namespace

void expand_indexes(const uint8_t* src, const uint32_t* lut, uint32_t* out, size_t count) {
    // Eight indexes read at once: the loop is bound by the table reads and the stores, not
    // by loading the indexes.
    size_t i = 0;
    if constexpr (kLittleEndian) {
        for (; i + 8 <= count; i += 8) {
            const uint64_t w = load64(src + i);
            uint32_t* o = out + i;
            o[0] = lut[w & 0xFF];
            o[1] = lut[w >> 8 & 0xFF];
            o[2] = lut[w >> 16 & 0xFF];
            o[3] = lut[w >> 24 & 0xFF];
            o[4] = lut[w >> 32 & 0xFF];
            o[5] = lut[w >> 40 & 0xFF];
            o[6] = lut[w >> 48 & 0xFF];
            o[7] = lut[w >> 56];
        }
    }
    // Takes the last count % 8 indexes, or all of them on a big-endian machine.
    for (; i < count; ++i) out[i] = lut[src[i]];
}

void convert_all(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width, int height) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    expand_indexes(mem, lut, out, count);
    std::memcpy(shadow, mem, count);
}

bool convert_changes(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width,
                     int height, int* top, int* bottom) {
    const size_t w = static_cast<size_t>(width);
    int first_row = -1, last_row = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* now = mem + y * w;
        uint8_t* old = shadow + y * w;
        // Skipping equal rows also guarantees the difference that both searches below rely on.
        if (std::memcmp(now, old, w) == 0) continue;
        const int l = first_difference(now, old, width);
        const int r = last_difference(now, old, width);
        // Differences at columns 10 and 40 convert 31 pixels, the unchanged ones between included.
        expand_indexes(now + l, lut, out + y * w + l, static_cast<size_t>(r - l + 1));
        std::memcpy(old + l, now + l, static_cast<size_t>(r - l + 1));
        if (first_row < 0) first_row = y;
        last_row = y;
    }
    // Without a change *top and *bottom stay untouched; otherwise both rows are inclusive.
    if (first_row < 0) return false;
    *top = first_row;
    *bottom = last_row;
    return true;
}

}  // namespace sdl
