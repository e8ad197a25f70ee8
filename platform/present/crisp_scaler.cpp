#include "crisp_scaler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace present {

std::vector<Tap> crisp_taps(int source, int output) {
    std::vector<Tap> taps(static_cast<size_t>(std::max(output, 0)));
    if (source <= 0 || output <= 0) return taps;
    int k = std::max(1, (output + source - 1) / source);  // the enlargement is at least as large
    int n = source * k;
    for (int x = 0; x < output; ++x) {
        double u = (x + 0.5) * n / output - 0.5;
        u = std::clamp(u, 0.0, double(n - 1));
        int i0 = static_cast<int>(u);
        int i1 = std::min(i0 + 1, n - 1);
        Tap& t = taps[x];
        t.s0 = i0 / k;
        t.s1 = i1 / k;
        t.w = t.s0 == t.s1 ? 0 : static_cast<uint32_t>(std::lround((u - i0) * 256));
        if (t.w == 0) t.s1 = t.s0;
    }
    return taps;
}

namespace {

// For each source pixel, the first and last output whose taps read it (-1 when none does),
// so that the outputs a change touches are found without a walk over every output.
void outputs_by_source(const std::vector<Tap>& taps, int source, std::vector<std::array<int, 2>>* readers) {
    readers->assign(static_cast<size_t>(std::max(source, 0)), {-1, -1});
    for (int i = 0; i < static_cast<int>(taps.size()); ++i)
        for (int s = taps[i].s0; s <= taps[i].s1; ++s) {
            std::array<int, 2>& r = (*readers)[static_cast<size_t>(s)];
            if (r[0] < 0) r[0] = i;
            r[1] = i;
        }
}

// The outputs whose taps read any of sources a..b: one run, as taps are in source order.
bool outputs_reading(const std::vector<std::array<int, 2>>& readers, int a, int b, int* first, int* last) {
    int i0 = -1, i1 = -1;
    for (int s = a; s <= b; ++s) {
        const std::array<int, 2>& r = readers[static_cast<size_t>(s)];
        if (r[0] < 0) continue;
        if (i0 < 0 || r[0] < i0) i0 = r[0];
        i1 = std::max(i1, r[1]);
    }
    *first = i0;
    *last = i1;
    return i0 >= 0;
}

// ---- the row loops ----

// Plain C++: the reference the others match pixel for pixel, and the page's.
void widen_scalar(const uint32_t* in, int /*in_w*/, const int32_t* s0, int /*k*/, int x0, int n,
                  uint32_t* out) {
    for (int i = 0; i < n; ++i) out[i] = in[s0[x0 + i]] | 0xFF000000u;
}

void across_scalar(const uint32_t* in, int /*in_w*/, const int32_t* s0, const int32_t* w, bool /*upscale*/,
                   int x0, int n, uint32_t* out) {
    for (int i = 0; i < n; ++i) {
        const int x = x0 + i;
        const uint32_t a = in[s0[x]];
        out[i] = w[x] ? mix(a, in[s0[x] + 1], static_cast<uint32_t>(w[x])) : a | 0xFF000000u;
    }
}

void blend_scalar(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    for (int i = 0; i < n; ++i) out[i] = mix(a[i], b[i], w);
}

constexpr CrispScaler::Kernels kScalar{widen_scalar, across_scalar, blend_scalar};

#if defined(__x86_64__)

// mix() on four pixels at once, each channel widened to 16 bits: a * (256 - w) + b * w is at
// most 255 * 256, so the sums stay exact and the shift gives mix()'s channels. `w_lo` holds
// the weights of pixels 0 and 1 (one a channel), `w_hi` those of pixels 2 and 3.
inline __m128i mix4(__m128i a, __m128i b, __m128i w_lo, __m128i w_hi) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(256);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_sub_epi16(full, w_lo)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w_lo));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_sub_epi16(full, w_hi)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w_hi));
    return _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)),
                        _mm_set1_epi32(~0x00FFFFFF));
}

// Four 32-bit weights spread over their pixels' channels, as mix4 takes them.
inline void spread4(__m128i w32, __m128i* w_lo, __m128i* w_hi) {
    const __m128i w16 = _mm_packs_epi32(w32, w32);
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);
    *w_lo = _mm_unpacklo_epi32(pairs, pairs);
    *w_hi = _mm_unpackhi_epi32(pairs, pairs);
}

inline __m128i load4(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store4(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Whole factors: each source pixel written k times, a store or a shuffle a pixel.
void widen_sse2(const uint32_t* in, int in_w, const int32_t* s0, int k, int x0, int n, uint32_t* out) {
    const __m128i opaque = _mm_set1_epi32(~0x00FFFFFF);
    int i = 0;
    while (i < n && (x0 + i) % k) {  // up to the first output of a source pixel
        out[i] = in[s0[x0 + i]] | 0xFF000000u;
        ++i;
    }
    const uint32_t* p = in + (x0 + i) / k;
    if (k == 1) {
        for (; i + 4 <= n; i += 4, p += 4) store4(out + i, _mm_or_si128(load4(p), opaque));
    } else if (k == 2) {
        for (; i + 8 <= n; i += 8, p += 4) {
            const __m128i v = _mm_or_si128(load4(p), opaque);
            store4(out + i, _mm_unpacklo_epi32(v, v));
            store4(out + i + 4, _mm_unpackhi_epi32(v, v));
        }
    } else if (k == 3) {
        for (; i + 12 <= n; i += 12, p += 4) {
            const __m128i v = _mm_or_si128(load4(p), opaque);
            store4(out + i, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
            store4(out + i + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
            store4(out + i + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
        }
    } else {
        // Four copies a store; the last store of a pixel may overlap the one before.
        for (; i + k <= n; i += k, ++p) {
            const __m128i v = _mm_set1_epi32(static_cast<int>(*p | 0xFF000000u));
            int j = 0;
            for (; j + 4 <= k; j += 4) store4(out + i + j, v);
            if (j < k) store4(out + i + k - 4, v);
        }
    }
    static_cast<void>(in_w);
    for (; i < n; ++i) out[i] = in[s0[x0 + i]] | 0xFF000000u;
}

// Between whole factors: four taps gathered one by one, mixed together.
void across_sse2(const uint32_t* in, int in_w, const int32_t* s0, const int32_t* w, bool /*upscale*/, int x0,
                 int n, uint32_t* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int32_t* s = s0 + x0 + i;
        const int32_t* ws = w + x0 + i;
        // A tap of weight 0 at the row's end has no right neighbour: it takes itself twice.
        auto right = [&](int j) { return in[ws[j] ? s[j] + 1 : s[j]]; };
        const __m128i a = _mm_set_epi32(static_cast<int>(in[s[3]]), static_cast<int>(in[s[2]]),
                                        static_cast<int>(in[s[1]]), static_cast<int>(in[s[0]]));
        const __m128i b = _mm_set_epi32(static_cast<int>(right(3)), static_cast<int>(right(2)),
                                        static_cast<int>(right(1)), static_cast<int>(right(0)));
        __m128i w_lo, w_hi;
        spread4(load4(ws), &w_lo, &w_hi);
        store4(out + i, mix4(a, b, w_lo, w_hi));
    }
    across_scalar(in, in_w, s0, w, false, x0 + i, n - i, out + i);
}

void blend_sse2(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    const __m128i ws = _mm_set1_epi16(static_cast<int16_t>(w));
    int i = 0;
    for (; i + 4 <= n; i += 4) store4(out + i, mix4(load4(a + i), load4(b + i), ws, ws));
    blend_scalar(a + i, b + i, w, n - i, out + i);
}

constexpr CrispScaler::Kernels kSse2{widen_sse2, across_sse2, blend_sse2};

#define VORN_AVX2 __attribute__((target("avx2")))

VORN_AVX2 inline __m256i load8(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
VORN_AVX2 inline void store8(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// mix4 on eight pixels; each 128-bit half keeps its own pixels through unpack and pack.
VORN_AVX2 inline __m256i mix8(__m256i a, __m256i b, __m256i w_lo, __m256i w_hi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(256);
    const __m256i lo =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_sub_epi16(full, w_lo)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), w_lo));
    const __m256i hi =
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_sub_epi16(full, w_hi)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), w_hi));
    return _mm256_or_si256(_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8)),
                           _mm256_set1_epi32(~0x00FFFFFF));
}

// Eight outputs whose taps read at most eight neighbouring source pixels from `base` on: one
// load and one permute. Needs base + 8 <= the row's width.
VORN_AVX2 inline __m256i pick8(const uint32_t* in, int base, const int32_t* s) {
    const __m256i at = _mm256_sub_epi32(load8(s), _mm256_set1_epi32(base));
    return _mm256_permutevar8x32_epi32(load8(in + base), at);
}

VORN_AVX2 void widen_avx2(const uint32_t* in, int in_w, const int32_t* s0, int k, int x0, int n,
                          uint32_t* out) {
    const __m256i opaque = _mm256_set1_epi32(~0x00FFFFFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const int base = s0[x0 + i];
        if (base + 8 > in_w) break;
        store8(out + i, _mm256_or_si256(pick8(in, base, s0 + x0 + i), opaque));
    }
    widen_sse2(in, in_w, s0, k, x0 + i, n - i, out + i);
}

VORN_AVX2 void across_avx2(const uint32_t* in, int in_w, const int32_t* s0, const int32_t* w, bool upscale,
                           int x0, int n, uint32_t* out) {
    int i = 0;
    // Enlarging, eight outputs read at most eight neighbours and their right-hand ones: two
    // loads shifted by a pixel, permuted alike. A tap of weight 0 ignores its right neighbour.
    if (upscale) {
        for (; i + 8 <= n; i += 8) {
            const int32_t* s = s0 + x0 + i;
            const int base = s[0];
            if (base + 9 > in_w) break;
            const __m256i a = pick8(in, base, s);
            const __m256i b = pick8(in + 1, base, s);
            const __m256i w16 = _mm256_packs_epi32(load8(w + x0 + i), load8(w + x0 + i));
            const __m256i pairs = _mm256_unpacklo_epi16(w16, w16);
            store8(out + i,
                   mix8(a, b, _mm256_unpacklo_epi32(pairs, pairs), _mm256_unpackhi_epi32(pairs, pairs)));
        }
    }
    across_sse2(in, in_w, s0, w, upscale, x0 + i, n - i, out + i);
}

VORN_AVX2 void blend_avx2(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out) {
    const __m256i ws = _mm256_set1_epi16(static_cast<int16_t>(w));
    int i = 0;
    for (; i + 8 <= n; i += 8) store8(out + i, mix8(load8(a + i), load8(b + i), ws, ws));
    blend_sse2(a + i, b + i, w, n - i, out + i);
}

constexpr CrispScaler::Kernels kAvx2{widen_avx2, across_avx2, blend_avx2};

#endif

const CrispScaler::Kernels* kernels_for(Simd simd) {
#if defined(__x86_64__)
    if (simd == Simd::avx2) return &kAvx2;
    if (simd == Simd::sse2) return &kSse2;
#endif
    static_cast<void>(simd);
    return &kScalar;
}

}  // namespace

bool simd_supported(Simd simd) {
#if defined(__x86_64__)
    if (simd == Simd::avx2) return __builtin_cpu_supports("avx2");
    return true;
#else
    return simd == Simd::scalar;
#endif
}

Simd best_simd() {
    static const Simd best = simd_supported(Simd::avx2)   ? Simd::avx2
                             : simd_supported(Simd::sse2) ? Simd::sse2
                                                          : Simd::scalar;
    return best;
}

CrispScaler::CrispScaler(Simd simd)
    : simd_(simd_supported(simd) ? simd : best_simd()), kernels_(kernels_for(simd_)) {}

void CrispScaler::configure(int src_w, int src_h, int out_w, int out_h) {
    if (src_w == src_w_ && src_h == src_h_ && out_w == out_w_ && out_h == out_h_) return;
    src_w_ = src_w, src_h_ = src_h, out_w_ = out_w, out_h_ = out_h;
    taps_x_ = crisp_taps(src_w, out_w);
    taps_y_ = crisp_taps(src_h, out_h);
    outputs_by_source(taps_x_, src_w, &readers_x_);
    outputs_by_source(taps_y_, src_h, &readers_y_);
    s0_x_.resize(taps_x_.size());
    w_x_.resize(taps_x_.size());
    upscale_x_ = true;
    for (size_t x = 0; x < taps_x_.size(); ++x) {
        s0_x_[x] = taps_x_[x].s0;
        w_x_[x] = static_cast<int32_t>(taps_x_[x].w);
        if (x > 0 && s0_x_[x] > s0_x_[x - 1] + 1) upscale_x_ = false;
    }
    whole_x_ = src_w > 0 && out_w > 0 && out_w % src_w == 0 ? out_w / src_w : 0;
    for (std::vector<uint32_t>& row : kept_) row.assign(static_cast<size_t>(std::max(out_w, 0)), 0);
    fresh_ = true;
}

Region CrispScaler::source_changes(const Region& changed) const {
    if (out_w_ <= 0 || out_h_ <= 0 || src_w_ <= 0 || src_h_ <= 0) return Region{};
    if (fresh_) return Region::all(src_w_, src_h_);
    Region r{std::max(changed.top, 0), std::min(changed.bottom, src_h_ - 1), std::max(changed.left, 0),
             std::min(changed.right, src_w_ - 1)};
    return r.empty() ? Region{} : r;
}

Region CrispScaler::output_changes(const Region& changed) const {
    const Region s = source_changes(changed);
    if (s.empty()) return Region{};
    Region out;
    if (!outputs_reading(readers_y_, s.top, s.bottom, &out.top, &out.bottom) ||
        !outputs_reading(readers_x_, s.left, s.right, &out.left, &out.right))
        return Region{};
    return out;
}

const uint32_t* CrispScaler::across(const uint32_t* src, int sy, int x0, int n) {
    const size_t slot = static_cast<size_t>(sy & 1);
    uint32_t* row = kept_[slot].data();
    if (kept_row_[slot] != sy) {
        const uint32_t* in = src + static_cast<size_t>(sy) * src_w_;
        if (whole_x_) kernels_->widen(in, src_w_, s0_x_.data(), whole_x_, x0, n, row);
        else kernels_->across(in, src_w_, s0_x_.data(), w_x_.data(), upscale_x_, x0, n, row);
        kept_row_[slot] = sy;
    }
    return row;
}

void CrispScaler::scale(const uint32_t* src, const Region& changed, uint32_t* out, int pitch) {
    const Region o = output_changes(changed);
    if (o.empty()) return;
    fresh_ = false;
    // Each output row scaled across from its source row, or mixed from two; the source rows
    // come in order, so each is scaled across once.
    kept_row_ = {-1, -1};
    const int n = o.width();
    for (int y = o.top; y <= o.bottom; ++y) {
        const Tap& t = taps_y_[y];
        uint32_t* to = out + static_cast<size_t>(y - o.top) * static_cast<size_t>(pitch);
        const uint32_t* a = across(src, t.s0, o.left, n);
        if (!t.w) std::memcpy(to, a, sizeof(uint32_t) * static_cast<size_t>(n));
        else kernels_->blend(a, across(src, t.s1, o.left, n), t.w, n, to);
    }
}

}  // namespace present
