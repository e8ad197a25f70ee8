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

class CrispScaler {
public:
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

private:
    Region source_changes(const Region& changed) const;

    int src_w_ = 0, src_h_ = 0, out_w_ = 0, out_h_ = 0;
    bool fresh_ = true;
    std::vector<Tap> taps_x_, taps_y_;
    std::vector<std::array<int, 2>> readers_x_, readers_y_;  // each source pixel's first, last output
    std::vector<uint32_t> rows_;                             // each source row already scaled across
};

// a and b (0xAARRGGBB) mixed, b weighing w/256; the result is opaque.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t v = 256 - w;
    uint32_t rb = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    uint32_t g = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

}  // namespace present
