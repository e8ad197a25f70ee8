// Crisp scaling on the CPU: the picture scaled up by whole factors (nearest neighbour) and
// then linearly to its final size, done in one pass without the large middle image.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "region.h"

namespace present {

// Where one output pixel of an axis takes its colour: between source pixels s0 and s1,
// s1 weighing w/256. Sampling the whole-factor enlargement at the output pixel's centre,
// as a linear texture filter does.
struct Tap {
    int s0 = 0, s1 = 0;
    uint32_t w = 0;
};
std::vector<Tap> crisp_taps(int source, int output);

// The instructions the scaler's row loops use. Every choice gives the same pixels; sse2 and
// avx2 exist on x86-64 only (sse2 is its baseline), elsewhere only scalar.
enum class Simd { scalar, sse2, avx2 };
// The widest this processor runs.
Simd best_simd();
// Whether this processor runs `simd`.
bool simd_supported(Simd simd);

class CrispScaler {
public:
    explicit CrispScaler(Simd simd = best_simd());

    // Source and output sizes; a change makes the next scale() redo everything.
    void configure(int src_w, int src_h, int out_w, int out_h);
    // The next scale() redoes everything (its output went elsewhere).
    void invalidate() { fresh_ = true; }

    // The output pixels that a change of the source's `changed` pixels touches, all of them
    // when everything is to be redone; empty when none.
    Region output_changes(const Region& changed) const;
    // Rescale after the source's `changed` pixels changed, from `src` (src_w a row): writes
    // every pixel of output_changes(changed), its top left at `out`, rows `pitch` pixels apart.
    void scale(const uint32_t* src, const Region& changed, uint32_t* out, int pitch);

    Simd simd() const { return simd_; }

    // The row loops, one set for each Simd. Columns are output columns x0 .. x0 + n - 1;
    // `in` is a whole source row of `in_w` pixels.
    struct Kernels {
        // out[i] = in[s0[x0 + i]] (opaque), where the axis is a whole factor k of the source.
        void (*widen)(const uint32_t* in, int in_w, const int32_t* s0, int k, int x0, int n, uint32_t* out);
        // out[i] = mix(in[s0[x]], in[s0[x] + 1], w[x]) for x = x0 + i (w 0 takes in[s0[x]] alone,
        // so s0[x] + 1 is read only where w[x] is not 0); `upscale` when no s0 is more than one
        // past the one before it.
        void (*across)(const uint32_t* in, int in_w, const int32_t* s0, const int32_t* w, bool upscale,
                       int x0, int n, uint32_t* out);
        // out[i] = mix(a[i], b[i], w) for i < n.
        void (*blend)(const uint32_t* a, const uint32_t* b, uint32_t w, int n, uint32_t* out);
    };

private:
    Region source_changes(const Region& changed) const;
    // Source row `sy` scaled across, over the output columns x0 .. x0 + n - 1 (the same
    // throughout one scale()): one of the two rows kept (even and odd source rows apart, as a
    // blend takes one of each), scaled anew into it unless it holds that row already.
    const uint32_t* across(const uint32_t* src, int sy, int x0, int n);

    Simd simd_;
    const Kernels* kernels_;
    int src_w_ = 0, src_h_ = 0, out_w_ = 0, out_h_ = 0;
    bool fresh_ = true;
    int whole_x_ = 0;  // the output width's whole factor of the source's, 0 when not one
    bool upscale_x_ = false;
    std::vector<Tap> taps_x_, taps_y_;
    std::vector<int32_t> s0_x_, w_x_;                        // taps_x_'s s0 and w, for the row loops
    std::vector<std::array<int, 2>> readers_x_, readers_y_;  // each source pixel's first, last output
    std::array<std::vector<uint32_t>, 2> kept_;              // the last even and odd row scaled across
    std::array<int, 2> kept_row_{-1, -1};                    // which source rows they are, -1 none
};

// a and b (0xAARRGGBB) mixed, b weighing w/256; the result is opaque.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t v = 256 - w;
    uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace present
