// Helpers shared by the two tilesets: 14 x 14 images whose textures repeat every 14 pixels,
// so that a tile joins its neighbours of the same material.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "art.h"
#include "gamegen.h"

namespace gamegen {

using Tile = Image;

inline Tile new_tile(uint8_t fill = pal::black) { return Tile(kTileSide, kTileSide, fill); }

// Every pixel from a lightness field on one ramp.
template <class F>
Tile field(Ramp ramp, F lightness, double dither = 0.5) {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) t.set(x, y, dithered(ramp, lightness(x, y), x, y, dither));
    return t;
}

// Paint where `colour`(x, y) gives an entry (>= 0); other pixels keep theirs.
template <class F>
void paint(Tile& t, F colour) {
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const int c = colour(x, y);
            if (c >= 0) t.set(x, y, static_cast<uint8_t>(c));
        }
}

// A lit spheroid drawn as if the tile repeated around it, so it crosses edges seamlessly.
inline void wrapped_blob(Tile& t, double cx, double cy, double rx, double ry, Ramp ramp, double bright) {
    Painter p{t};
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            p.ellipse(cx + dx * kTileSide, cy + dy * kTileSide, rx, ry, ramp, bright);
}

// Combine tiles into a tileset file.
inline std::vector<uint8_t> tileset_bytes(const std::vector<Tile>& tiles) {
    std::vector<uint8_t> out;
    out.reserve(tiles.size() * kTileBytes);
    for (const Tile& t : tiles) out.insert(out.end(), t.px.begin(), t.px.end());
    return out;
}

}  // namespace gamegen
