// The forest tileset: ground, planks and logs, ladders, trees, water, plants, crates, walls.
#include <algorithm>
#include <cmath>

#include "tiles.h"

namespace gamegen {
namespace {

constexpr double kPi = 3.14159265358979;

// ---- materials ----

double backdrop_light(int x, int y, uint32_t v) {
    // The broad part has a fixed seed and only the fine part depends on v, so variants share their
    // large patches of light and can stand side by side. Both parts are centred on 0.5, which
    // keeps the average near 0.34.
    const double broad = fractal(x, y, 11, {{2, 0.5}, {7, 0.3}, {14, 0.2}});
    const double fine = fractal(x, y, 12 + v, {{7, 0.6}, {14, 0.4}});
    return 0.34 + 0.26 * (broad - 0.5) + 0.14 * (fine - 0.5);
}

Tile backdrop(uint32_t v = 0) {
    return field(pal::backdrop, [v](int x, int y) { return backdrop_light(x, y, v); });
}

// As with the backdrop, only the fine grain changes with v. dirt and ground both take their soil
// from here, so edge tiles match the fill.
double dirt_light(int x, int y, uint32_t v) {
    const double broad = fractal(x, y, 21, {{2, 0.45}, {7, 0.35}, {14, 0.2}});
    const double fine = hash01(x, y, 22 + v);
    return 0.38 + 0.32 * (broad - 0.5) + 0.14 * (fine - 0.5);
}

// Two layers of streaks along x. The second takes its own seed, seed + 1, so callers using
// neighbouring seeds share a layer.
double grain(int x, int y, uint32_t seed) {
    return noise_xy(x, y, 2, 14, seed) * 0.6 + noise_xy(x, y, 7, 14, seed + 1) * 0.4;
}

// The same mix with the x and y arguments exchanged, for boards and posts that stand upright.
double grain_vertical(int x, int y, uint32_t seed) {
    return noise_xy(x, y, 14, 2, seed) * 0.6 + noise_xy(x, y, 14, 7, seed + 1) * 0.4;
}

// Drawn through wrapped_blob, so a stone set near an edge would continue on the opposite side. The
// height is three quarters of the width.
void pebble(Tile& t, double cx, double cy, double r, double bright = -0.15) {
    wrapped_blob(t, cx, cy, r, r * 0.75, pal::stone, bright);
}

// v picks both the grain and the extras: 1 and 3 add stones, 2 adds a root, and any other value
// leaves plain soil.
Tile dirt(uint32_t v) {
    Tile t = field(pal::earth, [v](int x, int y) { return dirt_light(x, y, v); });
    switch (v) {
        case 1:
            pebble(t, 3.5, 4.5, 1.6);
            pebble(t, 10.5, 10.0, 1.2);
            pebble(t, 12.5, 2.5, 0.9, -0.25);
            break;
        case 2:  // a root winding through
            for (int x = 0; x < kTileSide; x++) {
                // The sine has a period of 14 pixels, so the root leaves on the right at the
                // height where it enters on the left. It stays between rows 4 and 8, with a lit
                // pixel above each dark one.
                const int y = 6 + static_cast<int>(std::lround(2.2 * std::sin(2 * kPi * x / 14.0)));
                t.set(x, y, pal::earth.at(0.08));
                t.set(x, y - 1, pal::earth.at(0.55));
            }
            t.set(9, 9, pal::earth.at(0.08));
            t.set(10, 10, pal::earth.at(0.08));
            break;
        case 3:
            pebble(t, 7.0, 7.5, 3.2, -0.1);
            pebble(t, 1.5, 12.0, 1.0, -0.25);
            break;
        default: break;
    }
    return t;
}

// ---- ground with grass and edges ----

constexpr int kTurf = 5;  // first row of turf under the grass blades

// Gives rows 1 to 4, so each column has at least one row of blade above the turf at row 5. A hash
// of 0.5 gives 1 + 1 = 2. ground and flowers_on both ask here, which puts the flowers on the blade
// tips.
int blade_top(int x, uint32_t v) { return 1 + static_cast<int>(hash01(x, 0, 31 + v) * 3.6); }

// Where a ground tile's solid part begins or ends, so edge tiles join the fill tiles.
int left_edge(int y) { return 1 + static_cast<int>(noise_xy(0, y, 1, 7, 41) * 2.2); }
// The edges depend on the row or column alone and not on the variant, so edge tiles in a row or
// stack continue one outline. A noise value of 0.5 puts the left edge at 2, the right one at 11
// and the bottom one at 11.
int right_edge(int y) { return 12 - static_cast<int>(noise_xy(0, y, 1, 7, 42) * 2.2); }
int bottom_edge(int x) { return 10 + static_cast<int>(noise_xy(x, 0, 7, 1, 43) * 2.4); }

// Each flag opens one side of the tile to the backdrop; grass opens the top and covers it with
// turf. With no flag set the whole tile is soil.
struct GroundShape {
    bool grass = false;
    bool left = false, right = false, bottom = false;
};

bool solid(const GroundShape& s, int x, int y) {
    if (x < 0 || x >= kTileSide || y < 0 || y >= kTileSide) return true;  // neighbours continue the ground
    if (s.grass && y < kTurf) return false;
    // A closed side gets a limit outside the tile, -1 or 14, which no pixel can cross.
    int l = s.left ? left_edge(y) : -1;
    int r = s.right ? right_edge(y) : kTileSide;
    if (s.grass) {  // the turf rounds off at an open end
        // The cut shrinks by one pixel per row: at row 5 the ground starts no further left than
        // column 3, at row 7 than column 1. On the right the limits are 10 and 12.
        if (s.left && y < kTurf + 3) l = std::max(l, kTurf + 3 - y);
        if (s.right && y < kTurf + 3) r = std::min(r, 13 - (kTurf + 3 - y));
    }
    if (x < l || x > r) return false;
    if (s.bottom) {
        int b = bottom_edge(x);
        // Open corners are bevelled: column 0 loses 4 rows and column 3 loses 1, and in the same
        // way column 13 loses 4 and column 10 loses 1.
        if (s.left && x < 4) b -= 4 - x;
        if (s.right && x > 9) b -= x - 9;
        if (y > b) return false;
    }
    return true;
}

// Starts from the backdrop and paints the solid pixels only, so the open sides show what lies
// behind. Soil, rim and turf are settled per pixel; the blades and the hanging roots follow
// because they reach into the open part.
Tile ground(GroundShape s, uint32_t v) {
    Tile t = backdrop();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            if (!solid(s, x, y)) continue;
            // A solid pixel with an open neighbour is rim. Under grass the upper neighbour is not
            // asked, since a dark line there would separate the turf from its blades.
            const bool rim = !solid(s, x - 1, y) || !solid(s, x + 1, y) || !solid(s, x, y + 1) ||
                             (!s.grass && !solid(s, x, y - 1));
            double l = dirt_light(x, y, v);
            // Looks two pixels away, so the light and the shade reach one pixel further in than
            // the dark rim that covers the outermost one.
            if (!solid(s, x - 2, y)) l += 0.12;  // light falls on the left faces
            if (!solid(s, x + 2, y) || !solid(s, x, y + 2)) l -= 0.12;
            uint8_t c = dithered(pal::earth, l, x, y);
            if (rim) c = pal::earth.at(0.06);
            if (s.grass && y < kTurf + 2) {
                // Turf fills rows 5 and 6, the second 0.12 darker than the first. This overrides
                // the soil and its rim, so the turf's own rim is a darker green instead.
                const double turf = 0.42 + 0.25 * hash01(x, y, 51 + v) - (y - kTurf) * 0.12;
                c = dithered(pal::leaf, rim ? turf - 0.25 : turf, x, y);
            } else if (s.grass && y == kTurf + 2 && hash01(x, 0, 52 + v) < 0.6) {
                c = pal::leaf.at(0.22);  // turf hangs a little over the soil
            } else if (s.grass && y == kTurf + 2) {
                c = pal::earth.at(0.12);
            }
            t.set(x, y, c);
        }
    if (s.grass) {
        for (int x = 0; x < kTileSide; x++) {
            // Blades need ground at both row 5 and row 7 of their column; otherwise they would
            // float beyond the rounded end of the turf.
            if (!solid(s, x, kTurf + 2) || !solid(s, x, kTurf)) continue;
            const int top = blade_top(x, v);
            for (int y = top; y < kTurf; y++) {
                // The tip is the brightest part, and each row below it loses 0.12.
                const double l = 0.85 - (y - top) * 0.12 + 0.1 * hash01(x, y, 53 + v);
                t.set(x, y, dithered(pal::leaf, l, x, y));
            }
        }
        if (s.left)  // a few blades lean out over the edge
            t.set(kTurf - 3, kTurf, pal::leaf.at(0.6));
        if (s.right) t.set(13 - (kTurf - 3), kTurf, pal::leaf.at(0.55));
    }
    if (s.bottom) {  // roots hang from the underside
        for (int x : {3, 8, 11}) {
            // Skips columns where the bevelled corner has taken the ground away. In
            // DirtBottomRight column 11 ends two rows above bottom_edge(11), and a root there
            // would hang in the air.
            if (!solid(s, x, bottom_edge(x))) continue;
            const int len = 1 + static_cast<int>(hash01(x, 1, 61 + v) * 3);
            for (int k = 1; k <= len; k++)
                t.set(x + (k == len ? 1 : 0), bottom_edge(x) + k, pal::earth.at(0.2));
        }
    }
    return t;
}

// v must be the variant that ground was given, or blade_top returns the tips of other blades and
// the flowers miss them.
void flowers_on(Tile& t, uint32_t v) {
    const uint8_t petals[] = {pal::gold.at(0.9), pal::red.at(0.8), pal::bone.at(0.95), pal::magenta.at(0.75)};
    for (int k = 0; k < 3; k++) {
        // A hash of 0.5 gives column 7. The range starts at 2 and ends early enough for the petals
        // at x - 1 and x + 1 to stay inside the tile.
        const int x = 2 + static_cast<int>(hash01(k, 0, 71 + v) * 10);
        const int y = blade_top(x, v);
        // v shifts the colours, so variant 3 takes magenta, gold, red and variant 4 takes gold,
        // red, bone.
        const uint8_t c = petals[(k + v) % 4];
        t.set(x, y - 1, c);
        t.set(x - 1, y, c);
        t.set(x + 1, y, c);
        t.set(x, y, pal::gold.at(1.0));
    }
}

// ---- planks, logs, beams ----

Tile planks(int end) {  // end: -1 left, 0 none, 1 right
    // The planks fill rows 0 to 5, with a bright walking edge on top and a dark lower edge; the
    // rest of the tile stays backdrop.
    Tile t = backdrop();
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < kTileSide; x++) {
            double l = 0.45 + 0.35 * (grain(x, y, 81) - 0.5);
            if (y == 0) l = 0.85;
            if (y == 5) l = 0.12;
            // At a free end the outermost column is dark and the one beside it lighter, which
            // reads as a cut face. The bottom row gets no such lift, to keep its dark line whole.
            if ((end < 0 && x == 0) || (end > 0 && x == 13)) l = 0.1;
            else if ((end < 0 && x == 1) || (end > 0 && x == 12)) l += y == 5 ? 0 : 0.18;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    // Recomputes the light that backdrop() used for this row and takes off 0.2, so the backdrop's
    // pattern goes on through the shadow.
    for (int x = 0; x < kTileSide; x++)  // shadow under the planks
        t.set(x, 6, dithered(pal::backdrop, backdrop_light(x, 6, 0) - 0.2, x, 6));
    // The nail sits near the free end, at column 3 or 10, or in the middle of a plank that runs
    // on.
    const int nail = end < 0 ? 3 : (end > 0 ? 10 : 7);
    t.set(nail, 2, pal::metal.at(0.8));
    t.set(nail, 3, pal::metal.at(0.3));
    return t;
}

// bright sets the overall tone, so one routine gives both the solid walls (0.5) and the dim boards
// behind the scene (0.2).
Tile board_wall(bool vertical, double bright, uint32_t seed) {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const int along = vertical ? x : y;
            const int board = along < 5 ? 0 : (along < 10 ? 1 : 2);
            // The last gap lies on column or row 13, so the next tile begins with a fresh board
            // and its lit edge. The upright boards are 5, 5 and 4 pixels wide with their gaps, the
            // level ones 7 and 7.
            const bool gap = vertical ? (x == 4 || x == 9 || x == 13) : (y == 6 || y == 13);
            const double g = vertical ? grain_vertical(x, y, seed) : grain(x, y, seed);
            double l = bright + 0.08 * (hash01(board, 0, seed) - 0.5) + 0.3 * (g - 0.5);
            if (gap) l = bright - 0.35;
            else if ((vertical && (x == 0 || x == 5 || x == 10)) || (!vertical && (y == 0 || y == 7)))
                l += 0.12;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    return t;
}

void log_end(Tile& t, double cx) {
    for (int y = 1; y <= 12; y++)
        for (int x = 0; x < kTileSide; x++) {
            // The cut face is an ellipse about the log's axis at y = 7, 2.4 pixels wide to each
            // side and 5.8 high. x + 0.5 is the pixel's centre, which keeps the shape symmetrical.
            const double u = (x + 0.5 - cx) / 2.4, v = (y + 0.5 - 7.0) / 5.8;
            const double d = std::sqrt(u * u + v * v);
            if (d > 1) continue;
            // The cosine peaks at the centre and at two thirds of the radius, giving a light core
            // and one light ring between dark ones. Beyond 0.85 a fixed dark tone forms the rim.
            const double rings = 0.5 + 0.5 * std::cos(d * 3 * kPi);
            t.set(x, y, d > 0.85 ? pal::wood.at(0.12) : dithered(pal::wood, 0.6 + 0.25 * rings, x, y));
        }
}

// A negative end puts the cut face on the left, a positive one on the right, and 0 gives a piece
// that joins at both sides. The faces are painted last, over the bark.
Tile log_tile(int end) {
    Tile t = backdrop();
    for (int y = 1; y <= 12; y++)
        for (int x = 0; x < kTileSide; x++) {
            const double u = (y + 0.5 - 7.0) / 6.0;
            const double round = std::sqrt(std::max(0.0, 1 - u * u));
            // u runs from about -0.92 at the top row to 0.92 at the bottom one, so subtracting it
            // lights the upper half. With neutral grain row 4 comes to about 0.60 and its mirror,
            // row 9, to about 0.34.
            double l = 0.12 + 0.55 * std::max(0.0, round * 0.7 - u * 0.55) + 0.3 * (grain(x, y, 91) - 0.5);
            if (y == 1 || y == 12) l = 0.05;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    if (end < 0) log_end(t, 2.2);
    if (end > 0) log_end(t, 11.8);
    return t;
}

Tile beam(int kind) {  // 0 vertical, 1 horizontal, 2 brace from bottom left to top right
    Tile t = backdrop();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            // The distance in pixels from the lit side of the beam. Dividing by the square root of
            // 2 turns x + y into a true distance across the diagonal, so the brace is as thick as
            // the straight beams; it covers the pixels whose x + y is 8 to 15.
            double across;
            if (kind == 0) across = x - 4;
            else if (kind == 1) across = y - 4;
            else across = (x + y - 11.5) / std::sqrt(2.0) + 2.5;
            if (across < 0 || across > 5.5) continue;
            double l = 0.42 + 0.3 * ((kind == 0 ? grain_vertical(x, y, 95) : grain(x, y, 95)) - 0.5);
            if (across < 1) l = kind == 1 ? 0.78 : 0.7;
            if (across > 4.5) l = 0.1;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    return t;
}

// The tile is taken by value and drawn over, so the same ladder can stand before the backdrop or
// before boards. With top set the rails begin at row 1 in an even, softer tone.
Tile ladder(Tile t, bool top) {
    for (int y = top ? 1 : 0; y < kTileSide; y++) {
        for (int rail : {2, 10}) {
            t.set(rail, y, pal::wood.at(0.75));
            t.set(rail + 1, y, pal::wood.at(0.35));
            t.set(rail + 2, y, pal::wood.at(0.08));
        }
    }
    if (top) {
        t.set(2, 1, pal::wood.at(0.5));
        t.set(3, 1, pal::wood.at(0.5));
        t.set(10, 1, pal::wood.at(0.5));
        t.set(11, 1, pal::wood.at(0.5));
    }
    // Rungs at rows 3 and 10 are 7 apart, so the spacing carries on into the tile below, whose
    // first rung is 17 rows down. They come after the rails and cover the shaded column 4 of the
    // left one.
    for (int rung : {3, 10})
        for (int x = 4; x < 10; x++) {
            t.set(x, rung, dithered(pal::wood, 0.7 + 0.1 * hash01(x, rung, 97), x, rung));
            t.set(x, rung + 1, pal::wood.at(0.25));
        }
    return t;
}

// ---- trees ----

// A trunk two tiles wide; side 0 is the left tile. `flare` spreads it into roots at the foot.
Tile trunk(int side, bool flare, uint32_t v) {
    Tile t = backdrop();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            // gx is measured across both tiles, with the axis at 14. Column 13 of the left tile is
            // 13.5 and column 0 of the right one is 14.5, so the two halves meet without a seam.
            const double gx = x + 14 * side + 0.5;
            double half = 10.5;
            // The foot widens with the square of the depth: half is 10.8 at row 7, 13.2 at row 9,
            // and from row 10 on it exceeds 14 and fills both tiles.
            if (flare && y > 6) half += (y - 6) * (y - 6) * 0.3;
            const double u = (gx - 14.0) / half;
            if (std::abs(u) > 1) continue;
            // The shading keeps the radius of the plain trunk. The min stops at 1 because the
            // roots reach beyond that radius, where the root would otherwise be taken of a
            // negative number.
            const double round = std::sqrt(1 - std::min(1.0, (gx - 14.0) * (gx - 14.0) / (10.5 * 10.5)));
            // The extra 28 is the width of the pair, since gx runs over two tiles and not one. v
            // counts only at the foot, so plain trunk tiles share one bark pattern and stack.
            const double bark = noise_xy(gx, y, 9, 2, 101 + (flare ? v : 0), 28);
            double l = 0.14 + 0.5 * std::max(0.0, round * 0.75 - (gx - 14.0) / 10.5 * 0.45);
            l += 0.25 * (bark - 0.5);
            if (bark < 0.3) l -= 0.15;  // fissures in the bark
            // Uses u, which follows the widened half, so the dark outline runs along the roots and
            // not along the old trunk edge.
            if (std::abs(u) > 0.92) l = 0.04;
            t.set(x, y, dithered(pal::wood, l - 0.05, x, y));
        }
    return t;
}

// d is a squared distance. Inside 0.35 lies the dark core, around it a ring that is light at the
// lower right and dark at the upper left, the reverse of a bump lit from the upper left, so it
// looks sunk in.
void knot(Tile& t, double cx, double cy) {
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const double u = (x + 0.5 - cx) / 1.8, w = (y + 0.5 - cy) / 2.6;
            const double d = u * u + w * w;
            if (d < 0.35) t.set(x, y, pal::wood.at(0.05));
            else if (d < 1) t.set(x, y, u + w > 0 ? pal::wood.at(0.55) : pal::wood.at(0.15));
        }
}

// The same sunken shading as the knot, but larger and with a black inside that takes up most of
// it.
void hollow(Tile& t, double cx, double cy) {
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const double u = (x + 0.5 - cx) / 2.8, w = (y + 0.5 - cy) / 4.0;
            const double d = u * u + w * w;
            if (d < 0.75) t.set(x, y, pal::black);
            else if (d < 1.1) t.set(x, y, u + w > 0 ? pal::wood.at(0.7) : pal::wood.at(0.05));
        }
}

Tile branch(bool to_left) {
    Tile t = backdrop();
    for (int x = 0; x < kTileSide; x++) {
        // Counts from the trunk side, so both directions share one formula. Over 13 columns the
        // centre rises from row 9.0 to 5.1 and the half thickness goes from 3.2 to about 1.5,
        // which stays clear of zero for the division below.
        const double from_trunk = to_left ? 13 - x : x;
        const double cy = 9.0 - from_trunk * 0.3;
        const double half = 3.2 - from_trunk * 0.13;
        for (int y = 0; y < kTileSide; y++) {
            const double u = (y + 0.5 - cy) / half;
            if (std::abs(u) > 1) continue;
            double l = 0.42 - u * 0.32 + 0.2 * (grain(x, y, 111) - 0.5);
            if (std::abs(u) > 0.78) l = 0.05;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    }
    // a tuft of leaves at the tip
    const double tip = to_left ? 2.0 : 12.0, in = to_left ? 1.0 : -1.0;
    Painter p{t};
    // in points back towards the trunk, so one set of offsets serves both sides: tip + 2.5 * in is
    // 4.5 for a left branch and 9.5 for a right one. The clusters go from dark to light, so the
    // last ones seem nearest.
    p.ellipse(tip + 2.5 * in, 2.6, 2.4, 1.9, pal::leaf, -0.3);
    p.ellipse(tip, 4.2, 2.8, 2.2, pal::leaf, -0.18);
    p.ellipse(tip + 3.2 * in, 4.6, 2.0, 1.6, pal::leaf, -0.1);
    p.ellipse(tip - 0.5 * in, 2.0, 1.8, 1.4, pal::leaf, 0.0);
    return t;
}

// Foliage: leaf clusters on a jittered grid shared by every canopy tile, so neighbours join.
// (c, r) picks the tile of a canopy three tiles across and down whose middle row and column
// repeat; (1, 1) is the fill.
double canopy_edge_distance(double gx, double gy) {
    // Moves the outline in and out by up to one pixel, so the canopy's edge is uneven.
    const double bump = 2.0 * (noise_xy(gx, gy, 5, 5, 121) - 0.5);
    const double x0 = 4, x1 = 38, y0 = 5, y1 = 36, radius = 10;
    // Clamping to the inner rectangle, 14 to 28 across and 15 to 26 down, and measuring from there
    // gives a rectangle with corners of radius 10. The point (21, 20) is at distance 0 and scores
    // 10 before the bump; (2, 20) is 12 away and scores -2, outside.
    const double cx = std::clamp(gx, x0 + radius, x1 - radius);
    const double cy = std::clamp(gy, y0 + radius, y1 - radius);
    const double d = std::hypot(gx - cx, gy - cy);
    return radius - d + bump;  // positive inside
}

// Draws over the tile it is given, so the background can be black for the fill, the backdrop at an
// edge or a trunk under the crown.
Tile canopy(int c, int r, uint32_t v, Tile t) {
    auto inside = [&](double gx, double gy) { return canopy_edge_distance(gx, gy) > 0; };
    const double ox = c * 14, oy = r * 14;
    // The dark base starts 2.5 pixels inside the edge. Nearer the rim only the leaf clusters
    // paint, so the outline takes their shape.
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++)
            if (canopy_edge_distance(ox + x + 0.5, oy + y + 0.5) > 2.5)
                t.set(x, y, dithered(pal::leaf, 0.16 + 0.12 * hash01(x, y, 131 + v), x, y));
    Painter p{t};
    // The first pass lays darker clusters, the second is moved by half a grid step, 1.75 pixels,
    // and painted lighter on top, which gives depth.
    for (int pass = 0; pass < 2; pass++)
        for (int gy = -1; gy <= 3; gy++)
            for (int gx = -1; gx <= 3; gx++) {
                // The positions do not depend on c, r or v. Together with the copies 14 pixels
                // away on each side this means that a cluster cut by a tile edge is completed by
                // the neighbour.
                const double jx = hash01(gx, gy, 141 + pass), jy = hash01(gx, gy, 151 + pass);
                const double lx = gx * 3.5 + 1.75 * pass + jx * 2.0, ly = gy * 3.5 + 1.75 * pass + jy * 2.0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const double bx = lx + dx * 14, by = ly + dy * 14;
                        // Tests the centre in canopy coordinates, so two neighbours reach the same
                        // answer about a shared cluster: x = 13 in column 0 is the same point as
                        // -1 in column 1.
                        if (!inside(ox + bx, oy + by)) continue;
                        const double shade = pass == 0 ? -0.28 : -0.12;
                        p.ellipse(bx, by, 2.3, 1.7, pal::leaf, shade + 0.1 * (hash01(gx, gy, 161) - 0.5));
                    }
            }
    if (v == 1) {  // a glimpse of a twig
        t.line(3, 10, 7, 8, pal::wood.at(0.25));
        t.line(7, 8, 9, 8, pal::wood.at(0.25));
    }
    if (v == 2) {  // berries
        for (auto [x, y] : {std::pair{4, 5}, {9, 9}, {10, 3}}) {
            t.set(x, y, pal::red.at(0.7));
            t.set(x + 1, y, pal::red.at(0.4));
        }
    }
    // Row 8 of the bottom tiles is row 36 of the canopy, its nominal lower edge. Leaves hang only
    // from columns where the foliage reaches that far, and only on pixels outside it.
    if (r == 2)  // leaves hang below the bottom edge
        for (int x : {2, 6, 11})
            if (inside(ox + x, oy + 8))
                for (int y = 9; y < 13; y++)
                    if (canopy_edge_distance(ox + x + 0.5, oy + y + 0.5) < 0 && hash01(x, y, 171) < 0.6)
                        t.set(x, y, pal::leaf.at(0.35));
    return t;
}

// ---- water ----

double water_light(int x, int y, uint32_t v) {
    const double slow = noise_xy(x, y, 2, 4, 181 + v);
    // Ridges of a warped noise make a loose net of light, as sunlight through ripples.
    const double warp = 2.5 * value_noise(x, y, 2, 183 + v);
    // Sampling at a point displaced by another noise bends the pattern, so the lines of light do
    // not follow the noise grid.
    const double n = fractal(x + warp, y - warp, 182 + v, {{3, 0.7}, {7, 0.3}});
    // ridge is 1 where n is 0.5 and falls to both sides, so the bright lines follow the places
    // where the noise crosses its middle. n = 0.47 gives 0.94 and the full 0.2, n = 0.42 gives
    // 0.84 and 0.08, n = 0.3 gives nothing.
    const double ridge = 1 - std::abs(2 * n - 1);
    double l = 0.34 + 0.16 * (slow - 0.5);
    if (ridge > 0.9) l += 0.2;
    else if (ridge > 0.8) l += 0.08;
    return l;
}

// The waves are 7 pixels long, two to a tile, so the surface joins the next tile. Variant 1 is
// shifted by 3.5, half a wave, and has crests where variant 0 has troughs. The result stays
// between rows 2 and 4.
int surface_y(int x, uint32_t v) {
    return 3 + static_cast<int>(std::lround(0.8 * std::sin(2 * kPi * (x + 3.5 * v) / 7.0)));
}

// With top set the pixels above the surface keep the backdrop, and the surface row and the one
// below it are lightened. Deep water fills the whole tile with the same light, so it continues
// under a top tile of the same variant.
Tile water(bool top, uint32_t v) {
    Tile t = top ? backdrop() : new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            if (top && y < surface_y(x, v)) continue;
            double l = water_light(x, y, v);
            if (top && y == surface_y(x, v)) l = 0.92;
            else if (top && y == surface_y(x, v) + 1) l = 0.62;
            t.set(x, y, dithered(pal::water, l, x, y));
        }
    return t;
}

Tile waterfall() {
    return field(pal::water, [](int x, int y) {
        const double streak = noise_xy(x, y, 14, 2, 191) * 0.7 + noise_xy(x, y, 7, 1, 192) * 0.3;
        double l = 0.42 + 0.5 * (streak - 0.5);
        // Only the strongest streaks jump to 0.9, which makes thin threads of foam and not an even
        // gradient.
        if (streak > 0.72) l = 0.9;
        return l;
    });
}

// ---- plants ----

Tile bush(int side) {
    Tile t = backdrop();
    Painter p{t};
    for (int k = 0; k < 22; k++) {
        // Both halves go through the same 22 places in a space 28 pixels wide and differ only in
        // the shift of 14 below. A cluster on the seam is therefore drawn in both tiles and comes
        // out whole.
        const double gx = 2 + hash01(k, 0, 201) * 24, gy = 5 + hash01(k, 1, 201) * 9;
        // Keeps the places inside an ellipse centred on (14, 14), at the bottom of the tile, so
        // only its upper half shows and the bush looks rounded on top.
        const double u = (gx - 14) / 12.5, w = (gy - 14) / 9.5;
        if (u * u + w * w > 1) continue;
        // The comparisons count as 0 or 1: clusters above row 9 get -0.12, those below row 11 get
        // -0.32, and the ones between -0.22.
        p.ellipse(gx - 14 * side, gy, 2.6, 2.0, pal::leaf, -0.22 + 0.1 * (gy < 9) - 0.1 * (gy > 11));
    }
    return t;
}

Tile tall_grass() {
    Tile t = backdrop();
    for (int k = 0; k < 8; k++) {
        const double base = 0.5 + k * 1.7;
        const double lean = (hash01(k, 0, 211) - 0.5) * 5;
        const int height = 6 + static_cast<int>(hash01(k, 1, 211) * 7);
        for (int s = 0; s <= height; s++) {
            const double f = double(s) / height;
            // The lean grows with the square of the height, so a blade leaves the ground upright
            // and bends near its tip. A hash of 0.5 gives no lean. The height is at least 6, so
            // the division above is sound.
            const int x = static_cast<int>(std::lround(base + lean * f * f));
            t.set(x, 13 - s, dithered(pal::leaf, 0.3 + 0.55 * f, x, 13 - s));
        }
    }
    return t;
}

Tile fern() {
    Tile t = backdrop();
    for (int k = 0; k < 5; k++) {
        // Five fronds fan out from (7, 13), from 27 to 153 degrees in equal steps; k = 2 points
        // straight up and is the longest, at 7.5 against 5.9 for the outer two.
        const double angle = kPi * (0.15 + 0.175 * k);
        const double len = 7.5 - std::abs(k - 2) * 0.8;
        for (double s = 0; s < len; s += 0.35) {
            // The droop adds 0.15 * s * s rows in the end: 0.6 at s = 2 but 3.75 at s = 5, so
            // fronds arch over as they get longer.
            const double droop = s * s * 0.05;
            const double x = 7 + std::cos(angle) * s * 1.1;
            const double y = 13 - std::sin(angle) * s + droop * 3;
            t.set(static_cast<int>(x), static_cast<int>(y), pal::leaf.at(0.35 + s / len * 0.3));
            // int(s * 2) is even on every other half unit, such as 2.0 to 2.5 and 3.0 to 3.5, so
            // the leaflets come in groups with gaps. The stalk near the root stays bare.
            if (static_cast<int>(s * 2) % 2 == 0 && s > 1.5) {  // leaflets
                t.set(static_cast<int>(x), static_cast<int>(y) - 1, pal::leaf.at(0.7));
                t.set(static_cast<int>(x + std::cos(angle + 1.3)), static_cast<int>(y + 1),
                      pal::leaf.at(0.5));
            }
        }
    }
    return t;
}

Tile mushroom_red() {
    Tile t = backdrop();
    Painter p{t};
    p.capsule(7, 13, 7, 8.5, 1.6, 1.3, pal::bone, -0.05);
    for (int y = 3; y <= 9; y++)
        for (int x = 1; x <= 13; x++) {
            const double u = (x + 0.5 - 7.0) / 5.8, w = (y + 0.5 - 9.0) / 5.5;
            if (u * u + w * w > 1 || y > 8) continue;
            // u and w are negative to the left and above, so the light comes from the upper left:
            // pixel (4, 5) gets about 0.67 and (9, 5) about 0.37. Row 8, the last of the cap, is
            // darkened as its underside.
            const double l = 0.25 + 0.7 * std::max(0.0, -u * 0.5 - w * 0.6) + (y == 8 ? -0.2 : 0);
            t.set(x, y, dithered(pal::red, l, x, y));
        }
    for (auto [x, y] : {std::pair{5, 5}, {9, 6}, {7, 4}, {3, 7}, {11, 8}}) t.set(x, y, pal::bone.at(0.95));
    t.set(6, 5, pal::bone.at(0.8));
    return t;
}

Tile mushrooms_brown() {
    Tile t = backdrop();
    Painter p{t};
    const double caps[][3] = {{3.5, 9.5, 2.6}, {9.5, 7.5, 3.2}, {12.0, 11.0, 1.8}};
    // Each row of caps holds the centre x, the centre y and the radius. The stems are all drawn
    // first, so none can cross the cap of another mushroom.
    for (const auto& c : caps) p.capsule(c[0], 13.5, c[0], c[1], 0.9, 0.8, pal::bone, -0.15);
    for (const auto& c : caps)
        for (int y = 0; y < kTileSide; y++)
            for (int x = 0; x < kTileSide; x++) {
                const double u = (x + 0.5 - c[0]) / c[2], w = (y + 0.5 - c[1]) / (c[2] * 0.8);
                // Cuts the ellipse off just below its centre, which leaves a dome with a flat
                // underside over the stem.
                if (u * u + w * w <= 1 && y + 0.5 <= c[1] + 0.5)
                    t.set(x, y, dithered(pal::wood, 0.4 + 0.45 * std::max(0.0, -u * 0.5 - w * 0.6), x, y));
            }
    return t;
}

Tile flower_patch() {
    Tile t = backdrop();
    const uint8_t colours[] = {pal::gold.at(0.9), pal::magenta.at(0.8), pal::bone.at(1.0), pal::red.at(0.85),
                               pal::cyan.at(0.8)};
    for (int k = 0; k < 5; k++) {
        // The columns are 1, 4, 7, 10 and 12. The last flower moves one to the left so that its
        // right petal falls on column 13, still inside the tile.
        const int x = 1 + k * 3 - (k == 4 ? 1 : 0);
        const int top = 4 + static_cast<int>(hash01(k, 0, 221) * 5);
        for (int y = top; y < kTileSide; y++) t.set(x, y, pal::leaf.at(0.45));
        t.set(x + 1, top + 3, pal::leaf.at(0.65));
        // Four petals around the head, then the gold centre last. The stem was drawn from the same
        // row downwards, so the centre and the lower petal must come after it.
        t.set(x, top - 1, colours[k]);
        t.set(x - 1, top, colours[k]);
        t.set(x + 1, top, colours[k]);
        t.set(x, top + 1, colours[k]);
        t.set(x, top, pal::gold.at(1.0));
    }
    return t;
}

Tile vine(bool end) {
    Tile t = backdrop();
    const int last = end ? 9 : 13;
    for (int y = 0; y <= last; y++) {
        // One full wave per 14 rows brings the vine back to column 7 at the tile below. The end
        // piece stops at row 9 and gets a small curl instead.
        const int x = 7 + static_cast<int>(std::lround(1.6 * std::sin(2 * kPi * y / 14.0)));
        t.set(x, y, pal::leaf.at(0.3));
        t.set(x + 1, y, pal::leaf.at(0.15));
    }
    Painter p{t};
    p.ellipse(5.0, 4.0, 2.0, 1.2, pal::leaf, -0.1);
    if (!end) p.ellipse(8.5, 11.0, 2.0, 1.2, pal::leaf, -0.05);
    else {
        t.set(6, 10, pal::leaf.at(0.3));
        t.set(5, 10, pal::leaf.at(0.3));
        t.set(5, 9, pal::leaf.at(0.4));
        p.ellipse(9.5, 8.0, 1.8, 1.1, pal::leaf, 0.0);
    }
    return t;
}

// ---- crates and barrels ----

Tile crate(bool iron, bool cracked) {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const bool frame = x < 2 || x > 11 || y < 2 || y > 11;
            // x + y is 12 to 14 along the brace, a band three pixels wide from the bottom left to
            // the top right, inside the frame only.
            const bool brace = std::abs((x + y) - 13) <= 1 && !frame;
            double l = 0.5 + 0.25 * (grain(x, y, 231) - 0.5);
            if ((y == 4 || y == 8) && !frame && !brace) l = 0.22;  // board joints
            if (frame || brace) l = 0.62 + 0.2 * (grain(x, y, 232) - 0.5);
            if (x == 0 || y == 0) l = 0.85;
            // Comes after the light edges, so the dark right and bottom sides win at the two
            // corners they share.
            if (x == 13 || y == 13) l = 0.08;
            if (!frame && (x == 2 || y == 2)) l -= 0.25;  // inner shadow under the frame
            Ramp ramp = pal::wood;
            // Picks the frame pixels within three of a corner both ways. (2, 2) is not part of the
            // frame and stays wood, so the iron is an L-shaped bracket.
            if (iron && frame && (x < 3 || x > 10) && (y < 3 || y > 10)) {
                ramp = pal::metal;
                l = x == 0 || y == 0 ? 0.85 : (x == 13 || y == 13 ? 0.2 : 0.55);
            }
            t.set(x, y, dithered(ramp, l, x, y));
        }
    if (iron)
        for (auto [x, y] : {std::pair{1, 1}, {12, 1}, {1, 12}, {12, 12}}) t.set(x, y, pal::metal.at(1.0));
    else
        for (auto [x, y] : {std::pair{1, 1}, {12, 1}, {1, 12}, {12, 12}}) t.set(x, y, pal::metal.at(0.4));
    if (cracked) {
        const int crack[][2] = {{4, 3}, {5, 4},  {5, 5}, {6, 6}, {8, 6}, {9, 7},
                                {9, 8}, {10, 9}, {6, 7}, {5, 9}, {4, 10}};
        // Each dark pixel of the crack gets a light one to its right, which looks like the lit far
        // edge of a groove.
        for (const auto& c : crack) {
            t.set(c[0], c[1], pal::wood.at(0.0));
            t.set(c[0] + 1, c[1], pal::wood.at(0.75));
        }
    }
    return t;
}

Tile barrel() {
    Tile t = backdrop();
    for (int y = 0; y < kTileSide; y++) {
        // The half width bulges from about 5.3 at the top and bottom rows to 6.5 in the middle.
        const double w = 5.2 + 1.3 * std::sin(kPi * (y + 0.5) / 14.0);
        for (int x = 0; x < kTileSide; x++) {
            const double u = (x + 0.5 - 7.0) / w;
            if (std::abs(u) > 1) continue;
            const double round = std::sqrt(1 - u * u);
            double l = 0.1 + 0.75 * std::max(0.0, round * 0.7 - u * 0.5);
            // u + 1 runs from 0 to 2, so the product runs from 0 to 7 and gives seven staves. u is
            // relative to the width of the row, which makes the joints curve with the bulge.
            const int stave = static_cast<int>((u + 1) * 3.5);
            if (std::abs((u + 1) * 3.5 - stave) < 0.12) l -= 0.2;
            Ramp ramp = pal::wood;
            if (y == 2 || y == 3 || y == 10 || y == 11) {
                ramp = pal::metal;
                // Hoops keep the wood's round shading. Of their two rows the upper is lightened
                // and the lower darkened, so the iron stands out from the staves.
                l = l * 0.9 + (y == 2 || y == 10 ? 0.1 : -0.1);
            }
            if (std::abs(u) > 0.9) l = 0.05;
            t.set(x, y, dithered(ramp, l, x, y));
        }
    }
    for (int x = 3; x <= 10; x++) t.set(x, 0, pal::wood.at(0.8));
    return t;
}

// ---- walls, stone, doors ----

Tile back_boards(uint32_t seed) { return board_wall(true, 0.2, seed); }

Tile window_tile() {
    Tile t = back_boards(241);
    for (int y = 2; y <= 11; y++)
        for (int x = 2; x <= 11; x++) {
            // The outer ring and the two-pixel bars at 6 and 7 leave four panes of 3 x 3.
            const bool frame = x == 2 || x == 11 || y == 2 || y == 11 || x == 6 || x == 7 || y == 6 || y == 7;
            if (frame) {
                t.set(x, y, x == 2 || y == 2 ? pal::wood.at(0.75) : pal::wood.at(0.4));
                continue;
            }
            // True where x - y is -2, -1 or 0, a glint three pixels wide that runs diagonally
            // through the panes. Apart from it the sky lightens by 0.04 per row.
            const double shine = std::abs((x - y) + 1) < 1.5 ? 0.35 : 0.0;
            t.set(x, y, dithered(pal::sky, 0.25 + (y - 2) * 0.04 + shine, x, y));
        }
    return t;
}

Tile stone_wall(bool mossy) {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const int course = y / 7;
            const int shift = course == 0 ? 0 : 3;
            // In C++ the remainder of a negative number is negative, and x - shift can be. Adding
            // 7 mends that: x = 1 with shift 3 gives -2, then 5.
            const int bx = ((x - shift) % 7 + 7) % 7;
            // Numbers the stones so that each gets one tone. In the lower course columns 10 to 13
            // and 0 to 2 share number 3, because they are one stone that runs across the tile
            // edge.
            const int brick = ((x - shift + 14) / 7) % 2 + course * 2;
            const int by = y % 7;
            double l = 0.32 + 0.1 * (hash01(brick, 0, 251) - 0.5) +
                       0.12 * (fractal(x, y, 252, {{7, 0.5}, {14, 0.5}}) - 0.5);
            if (by == 0 || bx == 0) l = 0.55 - 0.1;  // lit upper and left edges
            // Set after the lit edges, so the joints stay dark where the two meet.
            if (by == 6 || bx == 6) l = 0.06;        // mortar
            t.set(x, y, dithered(pal::stone, l, x, y));
        }
    // The chance of moss falls from 0.75 in the top row to 0.09 in the fourth, and the lower two
    // rows leave out every third column, which makes it hang in tufts. Columns 0 to 6 grow on the
    // upper course, 7 to 13 on the lower one.
    if (mossy)
        for (int x = 0; x < kTileSide; x++)
            for (int y = 0; y < 4; y++)
                if (hash01(x, y, 253) < 0.75 - y * 0.22 && (y < 2 || x % 3 != 0))
                    t.set(x, y + (x / 7 == 0 ? 0 : 7),
                          dithered(pal::moss, 0.3 + 0.35 * hash01(x, y, 254), x, y));
    return t;
}

Tile stone_block() {
    Tile t = field(pal::stone, [](int x, int y) {
        double l = 0.45 + 0.14 * (fractal(x, y, 261, {{2, 0.4}, {7, 0.4}, {14, 0.2}}) - 0.5);
        if (x == 0 || y == 0) l = 0.85;
        else if (x == 1 || y == 1) l = 0.66;
        // The dark right and bottom edges override the light ones at the shared corners. The next
        // line leaves out row 0 and column 0, so the bright edges there are not broken one pixel
        // early.
        if (x == 13 || y == 13) l = 0.08;
        else if ((x == 12 || y == 12) && x > 0 && y > 0) l = 0.25;
        return l;
    });
    t.line(4, 5, 6, 7, pal::stone.at(0.2));
    t.line(6, 7, 6, 9, pal::stone.at(0.2));
    return t;
}

Tile door(bool top) {
    Tile t = back_boards(271);
    for (int y = 0; y < kTileSide; y++)
        for (int x = 1; x <= 12; x++) {
            if (top) {
                // Above row 8 the top of the door is an arch, and pixels outside this ellipse keep
                // the boards of the wall. From row 8 down the sides are straight, so they meet the
                // bottom tile.
                const double u = (x + 0.5 - 7.0) / 6.0, w = (y + 0.5 - 8.0) / 7.0;
                if (y < 8 && u * u + w * w > 1) continue;
            }
            // The frame is the ring between the arch and a second ellipse one pixel smaller each
            // way. Below the arch it is just columns 1 and 12.
            const bool frame = x == 1 || x == 12 || (top && [&] {
                                   const double u = (x + 0.5 - 7.0) / 5.0, w = (y + 0.5 - 8.0) / 6.0;
                                   return y < 8 && u * u + w * w > 1;
                               }());
            double l = 0.5 + 0.25 * (grain_vertical(x, y, 272) - 0.5);
            if (x == 4 || x == 7 || x == 10) l = 0.2;
            if (frame) l = 0.75;
            Ramp ramp = pal::wood;
            // Bands lie at row 10 of the top tile and rows 3 and 10 of the bottom one, 7 rows
            // apart over the whole door.
            if (!frame && (top ? y == 10 : (y == 3 || y == 10))) {
                ramp = pal::metal;
                l = 0.45;
            }
            t.set(x, y, dithered(ramp, l, x, y));
        }
    if (!top) {
        t.set(9, 6, pal::gold.at(1.0));
        t.set(9, 7, pal::gold.at(0.4));
    }
    return t;
}

Tile spikes() {
    Tile t = backdrop();
    for (int k = 0; k < 3; k++) {
        const double cx = 2.3 + k * 4.7;
        for (int y = 3; y < 12; y++) {
            // The spike widens from 0.3 at row 3 to about 2.3 at row 11. The added 0.3 keeps the
            // divisor below from being zero at the tip.
            const double half = (y - 3) * 2.2 / 9.0 + 0.3;
            for (int x = 0; x < kTileSide; x++) {
                const double u = (x + 0.5 - cx) / half;
                if (std::abs(u) > 1) continue;
                t.set(x, y,
                      dithered(pal::metal, u < 0 ? 0.85 - (y - 3) * 0.03 : 0.35 - (y - 3) * 0.02, x, y));
            }
        }
    }
    for (int x = 0; x < kTileSide; x++) {
        t.set(x, 12, pal::metal.at(0.6));
        t.set(x, 13, pal::metal.at(0.2));
    }
    return t;
}

Tile sign() {
    Tile t = backdrop();
    Painter p{t};
    // The post is drawn first, so the board covers its upper end.
    p.capsule(7, 6, 7, 14, 1.2, 1.2, pal::wood, -0.1);
    p.polygon({{0.5, 2}, {10.5, 2}, {13.5, 5}, {10.5, 8}, {0.5, 8}}, pal::wood, [](double x, double y) {
        return 0.55 + 0.25 * (grain(int(x), int(y), 281) - 0.5) - (y - 2) * 0.04;
    });
    // The shaft and two short strokes meet at (9, 5) and form an arrow pointing the same way as
    // the board.
    t.line(2, 5, 9, 5, pal::wood.at(0.1));
    t.line(7, 3, 9, 5, pal::wood.at(0.1));
    t.line(7, 7, 9, 5, pal::wood.at(0.1));
    return t;
}

Tile fence() {
    Tile t = backdrop();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            // The pattern repeats every 7 columns, which gives two posts per tile, at columns 1 to
            // 3 and 8 to 10. The middle column of a post starts one row higher and makes the
            // point.
            const int px = x % 7;
            const bool post = (px == 1 || px == 2 || px == 3) && y >= 2 + (px == 2 ? 0 : 1);
            // Rails give way to the posts, so they seem to pass behind them. They reach both tile
            // edges and join the next piece of fence.
            const bool rail = (y == 5 || y == 6 || y == 10 || y == 11) && !post;
            if (!post && !rail) continue;
            double l = 0.5 + 0.2 * (grain(x, y, 291) - 0.5);
            if (post && px == 1) l = 0.75;
            if (post && px == 3) l = 0.2;
            if (rail && (y == 6 || y == 11)) l = 0.25;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
    return t;
}

Tile torch() {
    Tile t = backdrop();
    Painter p{t};
    p.capsule(7, 6, 7, 12, 1.1, 0.9, pal::wood, -0.05);
    t.rect(5, 9, 5, 1, pal::metal.at(0.7));
    t.rect(5, 10, 5, 1, pal::metal.at(0.3));
    // The gold core is painted after the larger flame and lies inside it; the single pixel at row
    // 0 is the tip.
    p.ellipse(7.0, 3.8, 2.6, 3.4, pal::lava, 0.15);
    p.ellipse(7.2, 4.5, 1.3, 1.8, pal::gold, 0.6);
    t.set(7, 0, pal::lava.at(0.7));
    return t;
}

}  // namespace

std::vector<uint8_t> build_wood_tiles() {
    using namespace wood;
    // The names from wood are positions in this list, and tileset_bytes writes the tiles in list
    // order, so the names' order is the order in the file. A position that gets no tile below
    // would stay black.
    std::vector<Tile> t(Count, new_tile());
    t[Backdrop] = backdrop();
    t[BackdropTrunk] = backdrop(1);
    // Only columns 4 to 9 are repainted; -1 leaves the others as they were. The cast to int gives
    // both returns of the lambda the same type, which the compiler needs to deduce it.
    paint(t[BackdropTrunk], [](int x, int y) {
        if (x < 4 || x > 9) return -1;
        return int(dithered(
            pal::backdrop,
            0.55 + (x == 4 ? 0.2 : 0) - (x == 9 ? 0.25 : 0) + 0.12 * (noise_xy(x, y, 14, 2, 301) - 0.5), x,
            y));
    });
    t[BackdropBush] = backdrop(2);
    paint(t[BackdropBush], [](int x, int y) {
        // The cosine has a period of 14, so the bushes join sideways. They are lowest at the
        // tile's sides, near row 8.5, and highest near the middle, at about 3.5, before the noise
        // moves them down a little.
        const double top = 6 + 2.5 * std::cos(2 * kPi * x / 14.0) + 1.2 * noise_xy(x, 0, 7, 1, 302);
        return y >= top ? int(dithered(pal::backdrop, 0.12 + 0.1 * hash01(x, y, 303), x, y)) : -1;
    });
    t[BackdropLight] = backdrop(3);
    paint(t[BackdropLight], [](int x, int y) {  // a soft shaft of light, stacked in a column
        const double from_middle = std::abs(x + 0.5 - 7.0);
        // Adds to the tile's own light, computed with the same variant 3, and fades to nothing 5
        // pixels from the middle, so the shaft has no hard border.
        return from_middle < 5 ? int(dithered(pal::backdrop,
                                              backdrop_light(x, y, 3) + 0.16 * (1 - from_middle / 5), x, y))
                               : -1;
    });

    t[GrassLeft] = ground({.grass = true, .left = true}, 0);
    t[GrassTop1] = ground({.grass = true}, 0);
    t[GrassTop2] = ground({.grass = true}, 1);
    t[GrassTop3] = ground({.grass = true}, 2);
    t[GrassRight] = ground({.grass = true, .right = true}, 0);
    // The ground and its flowers get the same number, as flowers_on requires.
    t[GrassFlowers1] = ground({.grass = true}, 3);
    flowers_on(t[GrassFlowers1], 3);
    t[GrassFlowers2] = ground({.grass = true}, 4);
    flowers_on(t[GrassFlowers2], 4);
    // Relies on the four dirt names standing one after the other, starting at Dirt1.
    for (uint32_t v = 0; v < 4; v++) t[Dirt1 + v] = dirt(v);
    t[DirtLeft] = ground({.left = true}, 0);
    t[DirtRight] = ground({.right = true}, 0);
    t[DirtBottom] = ground({.bottom = true}, 0);
    t[DirtBottomLeft] = ground({.left = true, .bottom = true}, 0);
    t[DirtBottomRight] = ground({.right = true, .bottom = true}, 0);

    t[PlankLeft] = planks(-1);
    t[PlankMid] = planks(0);
    t[PlankRight] = planks(1);
    t[BoardWall1] = board_wall(true, 0.5, 311);
    t[BoardWall2] = board_wall(false, 0.5, 312);
    t[LogLeft] = log_tile(-1);
    t[LogMid] = log_tile(0);
    t[LogRight] = log_tile(1);

    t[BridgeMid] = backdrop();
    for (int x = 0; x < kTileSide; x++) {
        // Slats cover columns 0 to 4 and 7 to 11, with gaps of two columns between them. The
        // pattern ends in a gap, so it goes on evenly in the next tile.
        const bool slat = x % 7 < 5;
        if (slat)
            for (int y = 7; y <= 9; y++)
                t[BridgeMid].set(x, y,
                                 pal::wood.at(y == 7 ? 0.8 : (y == 9 ? 0.2 : 0.5 + 0.1 * (x % 7 == 0))));
        t[BridgeMid].set(x, 10, pal::bone.at(0.35));
        t[BridgeMid].set(x, 2, pal::bone.at(0.55 + 0.2 * (x % 3 == 0)));
    }
    // Two ropes hang from the upper rope at row 2 down to the slats at row 7, 7 columns apart as
    // the slats are.
    for (int y = 3; y < 7; y++) {
        t[BridgeMid].set(2, y, pal::bone.at(0.45));
        t[BridgeMid].set(9, y, pal::bone.at(0.45));
    }
    t[BridgePost] = beam(0);
    for (int x = 10; x < kTileSide; x++) {
        // The ropes use the rows and tones of BridgeMid, 2 and 10, so they join a bridge to the
        // right. They start at column 10, where the post ends; the two rectangles below are the
        // rope wound round it.
        t[BridgePost].set(x, 2, pal::bone.at(0.55));
        t[BridgePost].set(x, 10, pal::bone.at(0.35));
    }
    t[BridgePost].rect(4, 1, 6, 2, pal::bone.at(0.5));
    t[BridgePost].rect(4, 9, 6, 2, pal::bone.at(0.4));

    t[BeamVertical] = beam(0);
    t[BeamHorizontal] = beam(1);
    t[BeamBrace] = beam(2);
    t[Ladder] = ladder(backdrop(), false);
    t[LadderTop] = ladder(backdrop(), true);
    t[LadderBoard] = ladder(back_boards(321), false);

    t[TrunkLeft] = trunk(0, false, 0);
    t[TrunkRight] = trunk(1, false, 0);
    // Knot and hole are the plain left and right trunk with a detail added, so each can replace
    // its plain tile in a trunk without a break in the bark.
    t[TrunkKnot] = trunk(0, false, 0);
    knot(t[TrunkKnot], 9.0, 6.5);
    t[TrunkHole] = trunk(1, false, 0);
    hollow(t[TrunkHole], 3.5, 7.0);
    t[RootsLeft] = trunk(0, true, 0);
    t[RootsRight] = trunk(1, true, 0);
    t[BranchLeft] = branch(true);
    t[BranchRight] = branch(false);

    // The three fills use the middle tile of the canopy, where the dark base covers each pixel, so
    // nothing of the black tile below is left.
    t[Leaves1] = canopy(1, 1, 0, new_tile());
    t[Leaves2] = canopy(1, 1, 1, new_tile());
    t[Leaves3] = canopy(1, 1, 2, new_tile());
    t[CanopyTopLeft] = canopy(0, 0, 0, backdrop());
    t[CanopyTop] = canopy(1, 0, 0, backdrop());
    t[CanopyTopRight] = canopy(2, 0, 0, backdrop());
    t[CanopyBottomLeft] = canopy(0, 2, 0, backdrop());
    t[CanopyBottom] = canopy(1, 2, 0, backdrop());
    t[CanopyBottomRight] = canopy(2, 2, 0, backdrop());
    t[CanopyLeft] = canopy(0, 1, 0, backdrop());
    t[CanopyRight] = canopy(2, 1, 0, backdrop());
    // The bottom middle tile once more, drawn over a trunk. Its leaves are the same as in
    // CanopyBottom, so the crown runs on unbroken and the trunk comes out from under it.
    t[CanopyTrunkLeft] = canopy(1, 2, 0, trunk(0, false, 0));
    t[CanopyTrunkRight] = canopy(1, 2, 0, trunk(1, false, 0));

    t[WaterTop1] = water(true, 0);
    t[WaterTop2] = water(true, 1);
    t[WaterDeep1] = water(false, 0);
    t[WaterDeep2] = water(false, 1);
    t[WaterLily] = water(true, 0);
    {
        Painter p{t[WaterLily]};
        // The pad lies about the water surface near row 3. The two water-coloured pixels after it
        // cut a notch, and the blossom is painted last.
        p.ellipse(6.5, 3.5, 4.6, 1.4, pal::leaf, -0.1);
        t[WaterLily].set(6, 3, pal::water.at(0.4));
        t[WaterLily].set(7, 3, pal::water.at(0.4));
        p.ellipse(9.0, 2.2, 1.4, 1.2, pal::tentacle, 0.35);
        t[WaterLily].set(9, 2, pal::gold.at(1.0));
    }
    t[Waterfall] = waterfall();

    t[BushLeft] = bush(0);
    t[BushRight] = bush(1);
    t[TallGrass] = tall_grass();
    t[Fern] = fern();
    t[MushroomRed] = mushroom_red();
    t[MushroomBrown] = mushrooms_brown();
    t[Flowers] = flower_patch();
    t[Vine] = vine(false);
    t[VineEnd] = vine(true);

    t[Crate] = crate(false, false);
    t[CrateIron] = crate(true, false);
    t[Barrel] = barrel();
    t[CrateCracked] = crate(false, true);
    t[WallBoards1] = back_boards(331);
    t[WallBoards2] = board_wall(false, 0.2, 332);
    t[WallWindow] = window_tile();
    t[StoneWall1] = stone_wall(false);
    t[StoneWall2] = stone_wall(true);
    t[Spikes] = spikes();
    t[Sign] = sign();
    t[Fence] = fence();
    t[StoneBlock] = stone_block();
    t[DoorTop] = door(true);
    t[DoorBottom] = door(false);
    t[Torch] = torch();
    return tileset_bytes(t);
}

}  // namespace gamegen
