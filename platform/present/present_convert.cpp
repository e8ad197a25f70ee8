#include "present_convert.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace present {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

uint64_t load64(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether two rows are the same. Their first bytes are compared in place, so that a changed
// row is mostly told without a call.
bool same_row(const uint8_t* a, const uint8_t* b, size_t width) {
    if (width >= 8 && load64(a) != load64(b)) return false;
    return std::memcmp(a, b, width) == 0;
}

// Where two rows of `width` bytes that are known to differ first and last differ; eight
// bytes compared at a time.
int first_difference(const uint8_t* a, const uint8_t* b, int width) {
    int i = 0;
    if constexpr (kLittleEndian) {
        for (; i + 8 <= width; i += 8)
            if (uint64_t d = load64(a + i) ^ load64(b + i)) return i + std::countr_zero(d) / 8;
    }
    while (a[i] == b[i]) ++i;
    return i;
}

int last_difference(const uint8_t* a, const uint8_t* b, int width) {
    int i = width;
    if constexpr (kLittleEndian) {
        for (; i >= 8; i -= 8)
            if (uint64_t d = load64(a + i - 8) ^ load64(b + i - 8)) return i - 1 - std::countl_zero(d) / 8;
    }
    do --i;
    while (a[i] == b[i]);
    return i;
}

// Eight indexes, read as one word, through the table.
inline void expand_8(uint64_t w, const uint32_t* __restrict lut, uint32_t* __restrict o) {
    o[0] = lut[w & 0xFF];
    o[1] = lut[w >> 8 & 0xFF];
    o[2] = lut[w >> 16 & 0xFF];
    o[3] = lut[w >> 24 & 0xFF];
    o[4] = lut[w >> 32 & 0xFF];
    o[5] = lut[w >> 40 & 0xFF];
    o[6] = lut[w >> 48 & 0xFF];
    o[7] = lut[w >> 56];
}

// `count` indexes through `lut` into `out`, and copied to `shadow`. The indexes are read many
// at once, so the loop is bound by the table reads and the stores.
void expand(const uint8_t* src, const uint32_t* __restrict lut, uint32_t* __restrict out,
            uint8_t* __restrict shadow, size_t count) {
    size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    // Sixteen at a time, the shadow's copy being one store of the indexes just read.
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(shadow + i), v);
        expand_8(static_cast<uint64_t>(_mm_cvtsi128_si64(v)), lut, out + i);
        expand_8(static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))), lut, out + i + 8);
    }
#endif
    if constexpr (kLittleEndian) {
        for (; i + 8 <= count; i += 8) {
            const uint64_t w = load64(src + i);
            std::memcpy(shadow + i, &w, sizeof w);
            expand_8(w, lut, out + i);
        }
    }
    for (; i < count; ++i) {
        shadow[i] = src[i];
        out[i] = lut[src[i]];
    }
}

}  // namespace

void convert_all(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width,
                 int height) {
    expand(mem, lut, out, shadow, static_cast<size_t>(width) * static_cast<size_t>(height));
}

bool convert_changes(const uint8_t* mem, const uint32_t* lut, uint8_t* shadow, uint32_t* out, int width,
                     int height, Region* changed) {
    const size_t w = static_cast<size_t>(width);
    Region found;
    for (int y = 0; y < height; ++y) {
        const uint8_t* now = mem + y * w;
        uint8_t* old = shadow + y * w;
        if (same_row(now, old, w)) continue;
        const int l = first_difference(now, old, width);
        const int r = last_difference(now, old, width);
        expand(now + l, lut, out + y * w + l, old + l, static_cast<size_t>(r - l + 1));
        found.add(Region{y, y, l, r});
    }
    if (found.empty()) return false;
    *changed = found;
    return true;
}

}  // namespace present
