// The cave tileset: rock and its edges, ledges, stalactites, crystals, water, lava, moss,
// background walls and mine timbering.
#include <algorithm>
#include <cmath>

#include "tiles.h"

namespace gamegen {
namespace {

constexpr double kPi = 3.14159265358979;

// ---- dark background ----

Tile dark(uint32_t v) {
    // The noise that v changes is only the finest grain. The broad shading keeps seed 401, so the
    // variants can lie side by side without a seam.
    return field(pal::cavedark, [v](int x, int y) {
        const double broad = fractal(x, y, 401, {{2, 0.5}, {7, 0.3}, {14, 0.2}});
        double l = 0.3 + 0.3 * (broad - 0.5) + 0.1 * (hash01(x, y, 402 + v) - 0.5);
        // 14 cells across but 2 down: the value changes from column to column and hardly along
        // one, which gives upright streaks.
        if (v == 2) l += 0.18 * (noise_xy(x, y, 14, 2, 403) - 0.5);  // water-worn streaks
        return l;
    });
}

// ---- rock: chunks around jittered points, cracks where two chunks meet ----

struct Chunk {
    // d1 is at most d2, and the two are nearly equal where two chunks meet, so callers read d2 -
    // d1 as the distance from a crack.
    double d1, d2;  // distances to the nearest and the second nearest point
    double dx, dy;  // from the nearest point to the pixel
    // Number of the wrapped cell, 0 to 8 with 3 cells, so a chunk cut by the tile's edge has one
    // id on both sides.
    int id;
};

Chunk chunk_at(double x, double y, uint32_t seed, int cells = 3) {
    const double size = 14.0 / cells;
    Chunk best{1e9, 1e9, 0, 0, 0};
    const int cx = static_cast<int>(std::floor(x / size)), cy = static_cast<int>(std::floor(y / size));
    // A point can sit anywhere in its cell and the stretch shortens distances across, so the
    // nearest two may lie more than one cell away.
    for (int j = cy - 2; j <= cy + 2; j++)
        for (int i = cx - 2; i <= cx + 2; i++) {
            // The hash takes the wrapped cell but the position keeps the real one: cell -1 uses
            // the jitter of cell 2, one tile width to the left. That makes the pattern repeat
            // every 14 pixels.
            const int wi = ((i % cells) + cells) % cells, wj = ((j % cells) + cells) % cells;
            const double px = (i + hash01(wi, wj, seed)) * size;
            const double py = (j + hash01(wi, wj, seed + 1)) * size;
            // stretched a little across, as rock splits along its beds
            const double d = std::hypot((x - px) * 0.8, y - py);
            if (d < best.d1) {
                best.d2 = best.d1;
                best.d1 = d;
                best.dx = x - px;
                best.dy = y - py;
                best.id = wj * cells + wi;
            } else if (d < best.d2) {
                best.d2 = d;
            }
        }
    return best;
}

// One seed for the plain rock, its edges and the ledges, so cracks run on from tile to tile
// whichever variants meet.
constexpr uint32_t kRockSeed = 417;

double rock_light(int x, int y, uint32_t v) {
    const double px = x + 0.5, py = y + 0.5;
    const Chunk c = chunk_at(px, py, kRockSeed);
    const double grain = fractal(px, py, 414, {{2, 0.4}, {7, 0.4}, {14, 0.2}});
    // Less than 0.75 from a tie is a crack. It returns before v is used, so the cracks look the
    // same in each variant.
    if (c.d2 - c.d1 < 0.75) return 0.1 + 0.08 * grain;
    // each chunk is a lit boulder: brighter toward its upper left, darker by its lower crack
    double l = 0.36 + 0.16 * (hash01(c.id, 0, 412 + v) - 0.5) + 0.2 * (grain - 0.5);
    // 2 pixels up and 2 left of the point adds 0.2; the same distance down and right takes 0.2
    // away.
    l -= 0.05 * (c.dx + c.dy);
    if (c.d2 - c.d1 < 1.7) l += c.dx + c.dy > 0 ? -0.1 : 0.1;
    l += 0.08 * (hash01(x, y, 413 + v) - 0.5);
    return l;
}

Tile rock(uint32_t v) {
    return field(
        pal::stone, [v](int x, int y) { return rock_light(x, y, v); }, 0.4);
}

// ---- rock with open sides ----

struct RockShape {
    // A flag means that side faces open space; with all of them false the tile is solid.
    bool top = false, bottom = false, left = false, right = false;
    // Inner corners: rock everywhere but a notch at that corner.
    bool notch_tl = false, notch_tr = false, notch_bl = false, notch_br = false;
};

// The noise stays below 1, so the added part is 0, 1 or 2 and the surface runs through rows 3 to
// 5; bottom_edge stays in rows 8 to 10. Each edge depends on one coordinate with period 14, so it
// joins the next tile's.
int top_edge(int x) { return 3 + static_cast<int>(noise_xy(x, 0, 7, 1, 421) * 2.5); }
int bottom_edge(int x) { return 10 - static_cast<int>(noise_xy(x, 0, 7, 1, 422) * 2.5); }
int left_edge(int y) { return 3 + static_cast<int>(noise_xy(0, y, 1, 7, 423) * 2.5); }
int right_edge(int y) { return 10 - static_cast<int>(noise_xy(0, y, 1, 7, 424) * 2.5); }

bool rock_solid(const RockShape& s, int x, int y) {
    // rock_edge asks about pixels up to two beyond the tile. Across a closed side the nearest
    // pixel inside answers, so (5, -1) counts as (5, 0) and no false face appears where the rock
    // goes on.
    if (x < 0 || x >= kTileSide || y < 0 || y >= kTileSide) {
        // outside the tile: open only across an open side
        if ((y < 0 && s.top) || (y >= kTileSide && s.bottom) || (x < 0 && s.left) ||
            (x >= kTileSide && s.right))
            return false;
        x = std::clamp(x, 0, kTileSide - 1);
        y = std::clamp(y, 0, kTileSide - 1);
    }
    if (s.top && y < top_edge(x)) return false;
    if (s.bottom && y > bottom_edge(x)) return false;
    if (s.left && x < left_edge(y)) return false;
    if (s.right && x > right_edge(y)) return false;
    auto corner = [](double dx, double dy) { return dx * dx + dy * dy < 4.2 * 4.2; };
    if (s.notch_tl && corner(x + 0.5, y + 0.5)) return false;
    if (s.notch_tr && corner(13.5 - x, y + 0.5)) return false;
    if (s.notch_bl && corner(x + 0.5, 13.5 - y)) return false;
    if (s.notch_br && corner(13.5 - x, 13.5 - y)) return false;
    // outer corners are rounded off
    auto round_off = [](double dx, double dy) { return dx > 0 && dy > 0 && dx * dx + dy * dy > 16; };
    // Leaves a quarter circle of radius 4 around (8, 8): pixel (4, 4) gives 3.5 * 3.5 * 2 = 24.5
    // and is cut, while (5, 5) gives 12.5 and stays.
    if (s.top && s.left && round_off(7.5 - x, 7.5 - y)) return false;
    if (s.top && s.right && round_off(x - 6.5, 7.5 - y)) return false;
    if (s.bottom && s.left && round_off(7.5 - x, y - 6.5)) return false;
    if (s.bottom && s.right && round_off(x - 6.5, y - 6.5)) return false;
    return true;
}

// t comes by value with the background already on it; pixels that aren't rock keep that
// background.
Tile rock_edge(RockShape s, Tile t) {
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            if (!rock_solid(s, x, y)) continue;
            double l = rock_light(x, y, 0);
            // The order decides where faces meet: the top face wins over the sides, so a corner
            // pixel is lit even if it also borders open space on the right. After that, left faces
            // are light and right or lower ones dark.
            if (!rock_solid(s, x, y - 1)) l = 0.85;  // the lit top face
            else if (!rock_solid(s, x, y - 2)) l = std::max(l, 0.6);
            else if (!rock_solid(s, x - 1, y)) l = 0.62;
            else if (!rock_solid(s, x + 1, y) || !rock_solid(s, x, y + 1)) l = 0.06;
            else if (!rock_solid(s, x + 2, y) || !rock_solid(s, x, y + 2)) l -= 0.15;
            t.set(x, y, dithered(pal::stone, l, x, y, 0.4));
        }
    return t;
}

Tile ledge(int end) {
    Tile t = dark(0);
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const int top = 1 + static_cast<int>(noise_xy(x, 0, 7, 1, 431) * 1.5);
            int bottom = 7 + static_cast<int>(noise_xy(x, 0, 7, 1, 432) * 3.5);
            // Columns from the free end; 99 keeps the middle piece out of all the end rules.
            const double from_end = end < 0 ? x : (end > 0 ? 13 - x : 99);
            // Takes 5, 4, 3, 2 and 1 rows from the underside over the five columns nearest the
            // end. The next line also cuts the top by two rows in the last column and one in the
            // column before.
            if (from_end < 5) bottom -= static_cast<int>((5 - from_end) * 1.1);
            if (y < top || y > bottom || (from_end < 2 && y < top + 2 - from_end)) continue;
            double l = rock_light(x, y, 1);
            if (y == top) l = 0.88;
            else if (y == top + 1) l = 0.62;
            else if (y == bottom) l = 0.05;
            else if (from_end < 1) l = end < 0 ? 0.55 : 0.06;
            t.set(x, y, dithered(pal::stone, l, x, y, 0.4));
        }
    return t;
}

// A cone of rock hanging (down = true) or standing.
void spike(Tile& t, double cx, double base, double tip, double half, bool down, Ramp ramp = pal::stone) {
    // base and tip are rows and may lie off the tile; along runs from 0 at the base to len at the
    // tip.
    const double len = std::abs(tip - base);
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const double along = down ? (y + 0.5 - base) : (base - (y + 0.5));
            if (along < 0 || along > len) continue;
            // The 0.3 keeps w above zero at the tip, where u would otherwise divide by it.
            const double w = half * (1 - along / len) + 0.3;
            const double u = (x + 0.5 - cx) / w;
            if (std::abs(u) > 1) continue;
            // Bright at the left edge and darker to the right: at the base u = -1 gives 0.95 and u
            // = 0.7 gives 0.27, past which a flat shadow takes over.
            double l = 0.55 - u * 0.4 - along / len * 0.1;
            if (u > 0.7) l = 0.1;
            t.set(x, y, dithered(ramp, l, x, y, 0.4));
        }
}

Tile stalactites(int kind) {
    Tile t = dark(1);
    switch (kind) {
        // The base at -1 is above the tile, so the top edge cuts the cone and it seems to grow
        // from the tile above.
        case 0: spike(t, 7, -1, 13.5, 5.5, true); break;
        case 1:
            spike(t, 4, -1, 8, 3, true);
            spike(t, 10, -1, 11, 3.2, true);
            break;
        default:
            spike(t, 6, -1, 10, 2.6, true);
            spike(t, 11, -1, 5, 1.8, true);
            t.set(6, 12, pal::water.at(0.8));  // a drop about to fall
            break;
    }
    return t;
}

Tile stalagmites(int kind) {
    Tile t = dark(1);
    switch (kind) {
        // Here the base is the lower edge, 14, and a smaller tip is a taller spike: 0.5 makes it
        // 13.5 pixels high.
        case 0: spike(t, 7, 14, 0.5, 5.5, false); break;
        case 1:
            spike(t, 4, 14, 6, 3, false);
            spike(t, 10.5, 14, 3, 3.4, false);
            break;
        default:
            spike(t, 3, 14, 9, 2.4, false);
            spike(t, 7.5, 14, 4, 2.8, false);
            spike(t, 12, 14, 8, 2.0, false);
            break;
    }
    return t;
}

// A six-sided crystal from (bx, by) toward angle, with a lit and a shaded face.
void crystal(Tile& t, double bx, double by, double angle, double len, double half, Ramp ramp) {
    // Angle 0 points up and positive angles lean right, in radians. The second axis is the first
    // turned a quarter, so negative across is the left face.
    const double ax = std::sin(angle), ay = -std::cos(angle);  // along the crystal
    const double nx = -ay, ny = ax;                            // across
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const double px = x + 0.5 - bx, py = y + 0.5 - by;
            const double along = px * ax + py * ay, across = px * nx + py * ny;
            if (along < 0 || along > len) continue;
            // The taper is as long as the crystal's half width: with len 12 and half 2.4 it starts
            // at 9.6 and reaches zero at 12.
            const double w = along > len - half ? (len - along) : half;  // pointed tip
            if (std::abs(across) > w) continue;
            double l = across < 0 ? 0.85 : 0.45;
            if (std::abs(across) > w - 0.6) l = across < 0 ? 0.6 : 0.15;
            if (along > len - half && across < 0) l = 1.0;
            t.set(x, y, dithered(ramp, l, x, y, 0.3));
        }
}

Tile crystals(Ramp ramp, Tile t, bool in_rock) {
    // In rock the crystals spring from within the tile, around row 10; otherwise they start at its
    // lower edge. Later ones cover earlier ones.
    if (in_rock) {
        crystal(t, 6, 10, -0.5, 7, 1.8, ramp);
        crystal(t, 8, 10, 0.35, 6, 1.5, ramp);
        crystal(t, 7, 11, 0.0, 4, 1.4, ramp);
        return t;
    }
    crystal(t, 4, 14, -0.45, 9, 2.0, ramp);
    crystal(t, 10, 14, 0.4, 8, 1.8, ramp);
    crystal(t, 7, 14, 0.05, 12, 2.4, ramp);
    crystal(t, 12, 14, 0.9, 4, 1.2, ramp);
    return t;
}

// ---- water and lava ----

Tile pool(Ramp ramp, bool top, uint32_t v, double base, double glow) {
    Tile t = top ? dark(0) : new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            // A wave of 7 pixels fits the tile twice, so it joins itself, and v = 1 shifts it by
            // half a wave. The surface stays in rows 3 to 5, and both variants start at row 4.
            const int surface =
                4 + static_cast<int>(std::lround(0.8 * std::sin(2 * kPi * (x + 3.5 * v) / 7.0)));
            if (top && y < surface) continue;
            // The warp bends the ripples and is periodic itself, so the bent noise still joins at
            // the edges.
            const double warp = 2.5 * value_noise(x, y, 2, 441 + v);
            const double n = fractal(x + warp, y - warp, 442 + v, {{3, 0.7}, {7, 0.3}});
            // ridge peaks where n is 0.5; above 0.88 means n between 0.44 and 0.56, which draws
            // thin winding lines instead of patches.
            const double ridge = 1 - std::abs(2 * n - 1);
            double l = base + 0.14 * (noise_xy(x, y, 2, 4, 443) - 0.5);
            if (ridge > 0.88) l += glow;
            if (top && y == surface) l = 0.95;
            else if (top && y == surface + 1) l = base + 0.3;
            t.set(x, y, dithered(ramp, l, x, y));
        }
    return t;
}

Tile lava_crust() {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const Chunk c = chunk_at(x + 0.5, y + 0.5, 451);
            const double gap = c.d2 - c.d1;
            // Glows most in the middle of a crack, 0.9 at gap 0, and falls to about 0.45 at the
            // rim of the plates.
            if (gap < 1.3) t.set(x, y, dithered(pal::lava, 0.9 - gap * 0.35, x, y));
            else
                t.set(x, y,
                      dithered(pal::stone, 0.18 - 0.04 * (c.dx + c.dy) + 0.08 * hash01(x, y, 452), x, y));
        }
    return t;
}

// ---- moss ----

void moss_over(Tile& t, int row_of_surface, uint32_t v) {
    for (int x = 0; x < kTileSide; x++) {
        // A negative row follows top_edge, the same profile rock_edge drew, so the moss lies on
        // the uneven rock.
        const int s = row_of_surface >= 0 ? row_of_surface : top_edge(x);
        const int depth = 2 + static_cast<int>(hash01(x, 0, 461 + v) * 2.5);
        // Starts one row above the surface, where somewhat under half of the pixels get a tuft;
        // from the surface down the moss is solid for 2 to 4 rows.
        for (int y = s - 1; y < s + depth; y++)
            if (y >= 0 && y < kTileSide && (y >= s || hash01(x, y, 462 + v) < 0.45))
                t.set(x, y, dithered(pal::moss, 0.75 - (y - s) * 0.16 + 0.15 * hash01(x, y, 463), x, y));
        if (hash01(x, 1, 464 + v) < 0.3)  // strands hanging over the lip
            for (int y = s + depth; y < s + depth + 2 && y < kTileSide; y++) t.set(x, y, pal::moss.at(0.3));
    }
}

Tile moss_hanging(uint32_t v) {
    Tile t = dark(v);
    for (int x = 0; x < kTileSide; x++) {
        // Every third column may hang 12 rows deep, the others at most 7.
        const int len = 2 + static_cast<int>(hash01(x, 0, 471 + v) * (x % 3 == 0 ? 11 : 6));
        for (int y = 0; y < len; y++)
            t.set(x, y, dithered(pal::moss, 0.6 - y * 0.05 + 0.2 * hash01(x, y, 472), x, y));
    }
    return t;
}

// ---- background walls ----

Tile back_wall(uint32_t v) {
    Tile t = new_tile();
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            // The variants share this seed, so their joints line up; v changes the shade of the
            // stones.
            const Chunk c = chunk_at(x + 0.5, y + 0.5, 481 + v * 0);
            double l = 0.45 + 0.15 * (hash01(c.id, 0, 482 + v) - 0.5) - 0.06 * (c.dx + c.dy);
            if (c.d2 - c.d1 < 0.9) l = 0.1;
            t.set(x, y, dithered(pal::cavedark, l + 0.04 * (hash01(x, y, 483 + v) - 0.5), x, y, 0.3));
        }
    if (v == 1)  // a seam of ore glinting in the wall
        for (auto [x, y] : {std::pair{3, 4}, {9, 10}, {11, 3}}) t.set(x, y, pal::gold.at(0.6));
    if (v == 2) t.line(2, 13, 7, 6, pal::cavedark.at(0.05));
    return t;
}

Tile back_pillar() {
    Tile t = back_wall(0);
    for (int y = 0; y < kTileSide; y++)
        for (int x = 3; x <= 10; x++) {
            // u goes from -0.875 to 0.875 over the eight columns, across a round shaft lit from
            // the left. Before the grain, column 4 gets about 0.69 and column 9 about 0.41.
            const double u = (x + 0.5 - 7.0) / 4.0;
            double l = 0.3 + 0.45 * std::max(0.0, std::sqrt(1 - std::min(1.0, u * u)) * 0.7 - u * 0.5);
            l += 0.25 * (noise_xy(x, y, 14, 3, 491) - 0.5);
            if (x == 3 || x == 10) l = 0.1;
            t.set(x, y, dithered(pal::cavedark, l + 0.25, x, y));
        }
    return t;
}

// ---- mine works and odds and ends ----

double grain(int x, int y, uint32_t seed, bool vertical) {
    // Few cells along the beam and many across stretch the noise into fibres.
    return vertical ? noise_xy(x, y, 14, 2, seed) : noise_xy(x, y, 2, 14, seed);
}

void timber(Tile& t, bool vertical, int from, int to) {
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++) {
            const int across = vertical ? x : y;
            if (across < from || across > to) continue;
            double l = 0.4 + 0.3 * (grain(x, y, 501, vertical) - 0.5);
            if (across == from) l = 0.72;
            if (across == to) l = 0.08;
            t.set(x, y, dithered(pal::wood, l, x, y));
        }
}

Tile ladder() {
    Tile t = dark(0);
    for (int y = 0; y < kTileSide; y++)
        for (int rail : {2, 10}) {
            t.set(rail, y, pal::wood.at(0.6));
            t.set(rail + 1, y, pal::wood.at(0.3));
            t.set(rail + 2, y, pal::wood.at(0.05));
        }
    // Rungs 7 rows apart keep their spacing when ladder tiles are stacked.
    for (int rung : {3, 10})
        for (int x = 4; x < 10; x++) {
            t.set(x, rung, pal::wood.at(0.55));
            t.set(x, rung + 1, pal::wood.at(0.2));
        }
    return t;
}

Tile rails() {
    Tile t = dark(0);
    for (int x = 0; x < kTileSide; x++) {
        // Columns 1 to 4 and 8 to 11, a period of 7 that goes on evenly in the next tile.
        if (x % 7 >= 1 && x % 7 <= 4) {  // sleepers
            t.set(x, 11, pal::wood.at(0.55));
            t.set(x, 12, pal::wood.at(0.3));
            t.set(x, 13, pal::wood.at(0.12));
        }
        t.set(x, 9, pal::metal.at(0.9));
        t.set(x, 10, pal::metal.at(0.45));
    }
    return t;
}

Tile bones() {
    Tile t = dark(0);
    // The painter holds a reference to t, so it draws straight into the tile. The skull goes over
    // the long bone, and its eyes and shadows must follow it.
    Painter p{t};
    p.capsule(1.5, 12.5, 9.5, 11.0, 0.9, 0.9, pal::bone, 0.0);
    p.disc(1.2, 12.0, 1.2, pal::bone.at(0.8));
    p.disc(9.8, 10.6, 1.2, pal::bone.at(0.8));
    p.ellipse(9.5, 8.0, 3.2, 3.0, pal::bone, 0.05);  // skull
    p.ellipse(9.5, 11.0, 2.0, 1.2, pal::bone, -0.1);
    t.set(8, 8, pal::black);
    t.set(11, 8, pal::black);
    t.set(8, 7, pal::bone.at(0.2));
    t.set(11, 7, pal::bone.at(0.2));
    t.set(10, 10, pal::bone.at(0.1));
    p.capsule(3, 13.5, 6, 9.5, 0.8, 0.7, pal::bone, -0.1);
    return t;
}

Tile glow_shrooms(Ramp glow, uint32_t v) {
    Tile t = dark(0);
    Painter p{t};
    const double caps[][3] = {{3.5, 8.0, 2.6}, {9.5, 5.5, 3.3}, {12.5, 10.5, 1.6}};
    for (int k = 0; k < 3; k++) {
        // v turns the drawing order, so with v = 1 the first mushroom is drawn last, on top. x is
        // mirrored for it too: 3.5 becomes 10.5.
        const double* c = caps[(k + v) % 3];
        const double x = v == 0 ? c[0] : 14 - c[0];
        // a soft glow on the dark behind the cap
        for (int y = 0; y < kTileSide; y++)
            for (int xx = 0; xx < kTileSide; xx++) {
                // Distance beyond the cap, negative inside it; the glow fades from 0.95 at the rim
                // to 0.45 where it ends, 2.5 pixels out.
                const double d = std::hypot(xx + 0.5 - x, (y + 0.5 - c[1]) * 1.2) - c[2];
                if (d < 2.5 && t.get(xx, y) < pal::cavedark.first + 5)
                    t.set(xx, y, dithered(pal::cavedark, 0.95 - d * 0.2, xx, y, 0.8));
            }
        // The stem ends at the cap's centre and comes first, so the cap hides its top.
        p.capsule(x, 13.8, x, c[1], 0.7, 0.6, pal::bone, -0.25);
        for (int y = 0; y < kTileSide; y++)
            for (int xx = 0; xx < kTileSide; xx++) {
                const double u = (xx + 0.5 - x) / c[2], w = (y + 0.5 - c[1]) / (c[2] * 0.75);
                if (u * u + w * w <= 1 && y + 0.5 <= c[1] + 0.6)
                    t.set(xx, y, dithered(glow, 0.55 + 0.45 * std::max(0.0, -w) - u * 0.15, xx, y, 0.3));
            }
        t.set(static_cast<int>(x) - 1, static_cast<int>(c[1] - c[2] * 0.4), glow.last());
    }
    return t;
}

Tile gravel() {
    Tile t = field(pal::earth, [](int x, int y) { return 0.18 + 0.1 * hash01(x, y, 511); });
    for (int k = 0; k < 16; k++) {
        const int column = k % 4, row = k / 4;  // the stones' 4 x 4 grid
        // Four steps of 3.5 span the 14 pixels. Stone 6 is column 2, row 1, so its centre lies
        // from 7 to 9.5 across and from 3.5 to 6 down. The hash's second argument keeps a stone's
        // four draws apart.
        const double cx = column * 3.5 + hash01(k, 0, 512) * 2.5, cy = row * 3.5 + hash01(k, 1, 512) * 2.5;
        wrapped_blob(t, cx, cy, 1.3 + hash01(k, 2, 512) * 0.6, 1.0, pal::stone,
                     -0.15 + 0.2 * hash01(k, 3, 512));
    }
    return t;
}

Tile skull_rock() {
    Tile t = rock(2);
    Painter p{t};
    // The negative brightness darkens the bone so that it sits in the rock; sockets and teeth come
    // after, or the shapes would cover them.
    p.ellipse(7.0, 6.5, 4.0, 3.6, pal::bone, -0.3);
    p.ellipse(7.0, 10.0, 2.4, 1.4, pal::bone, -0.4);
    for (auto [x, y] : {std::pair{5, 6}, {6, 6}, {8, 6}, {9, 6}}) t.set(x, y, pal::black);
    t.set(7, 8, pal::bone.at(0.1));
    for (int x = 5; x <= 9; x += 2) t.set(x, 10, pal::bone.at(0.15));
    return t;
}

Tile cracked_rock() {
    Tile t = rock(3);
    const int crack[][2] = {{2, 1}, {3, 2},  {4, 3},  {4, 4},  {5, 5},   {6, 6}, {7, 6},
                            {8, 7}, {9, 8},  {10, 8}, {11, 9}, {12, 11}, {6, 7}, {5, 8},
                            {5, 9}, {4, 10}, {3, 12}, {8, 5},  {9, 4},   {10, 2}};
    // Order matters: (2, 1) lights (3, 2), which the next entry paints black again. That way the
    // highlights stay beside the crack and never on it.
    for (const auto& c : crack) {
        t.set(c[0], c[1], pal::black);
        t.set(c[0] + 1, c[1] + 1, pal::stone.at(0.7));
    }
    return t;
}

Tile chain() {
    Tile t = dark(0);
    for (int link = 0; link < 3; link++) {
        // Links start at rows -1, 4 and 9 and are 6 rows high, so neighbours share a row and the
        // later one covers it. Rows -1 and 14 fall outside the tile.
        const int y0 = link * 5 - 1;
        const bool side = link % 2 == 0;  // links alternate face-on and edge-on
        for (int y = y0; y < y0 + 6; y++) {
            if (side) {
                if (y == y0 || y == y0 + 5) {
                    t.set(6, y, pal::metal.at(0.55));
                    t.set(7, y, pal::metal.at(0.45));
                } else {
                    t.set(5, y, pal::metal.at(0.75));
                    t.set(8, y, pal::metal.at(0.3));
                }
            } else {
                t.set(6, y, pal::metal.at(0.8));
                t.set(7, y, pal::metal.at(0.35));
            }
        }
    }
    return t;
}

}  // namespace

std::vector<uint8_t> build_cave_tiles() {
    using namespace cave;
    // Each entry starts as a new tile and is then filled by its name in cave. Several are finished
    // in steps, so the base tile must be assigned before details are set on it.
    std::vector<Tile> t(Count, new_tile());
    t[Dark] = dark(0);
    t[Dark2] = dark(1);
    {  // a faint boulder in the gloom
        for (int y = 0; y < kTileSide; y++)
            for (int x = 0; x < kTileSide; x++) {
                const double u = (x + 0.5 - 8.0) / 5.0, w = (y + 0.5 - 9.5) / 3.5;
                if (u * u + w * w <= 1)
                    t[Dark2].set(x, y, dithered(pal::cavedark, 0.55 - 0.3 * (u + w), x, y));
            }
    }
    t[Dark3] = dark(2);
    t[DarkDrip] = dark(0);
    // The trail brightens on its way down, from 0.15 to 0.39, and the drop itself hangs below it.
    for (int y = 0; y < 9; y++) t[DarkDrip].set(7, y, dithered(pal::water, 0.15 + y * 0.03, 7, y, 0.2));
    t[DarkDrip].set(7, 11, pal::water.at(0.85));
    t[DarkDrip].set(7, 12, pal::water.at(0.55));

    // Needs the four entries from Rock1 on to be numbered in a row; the later loops from
    // Stalactite1, Stalagmite1 and BackWall1 count on the same.
    for (uint32_t v = 0; v < 4; v++) t[Rock1 + v] = rock(v);
    {
        Tile& vein = t[Rock3];  // a pale vein of quartz
        for (int x = 0; x < kTileSide; x++) {
            // One whole wave over 14 pixels, so the vein's two ends meet in the next tile; it
            // moves between rows 6 and 10.
            const int y = 8 + static_cast<int>(std::lround(2.0 * std::sin(2 * kPi * x / 14.0 + 1.0)));
            vein.set(x, y, pal::stone.at(0.85));
            vein.set(x, y + 1, pal::stone.at(0.6));
        }
    }
    t[FloorTop1] = rock_edge({.top = true}, dark(0));
    t[FloorTop2] = rock_edge({.top = true}, dark(1));
    // top_edge gives the first rock row, so one less is the open row a pebble rests in.
    for (int x : {2, 9})  // pebbles lying on the floor
        t[FloorTop2].set(x, top_edge(x) - 1, pal::stone.at(0.6));
    t[Ceiling] = rock_edge({.bottom = true}, dark(0));
    t[WallLeft] = rock_edge({.left = true}, dark(0));
    t[WallRight] = rock_edge({.right = true}, dark(0));
    t[CornerTL] = rock_edge({.top = true, .left = true}, dark(0));
    t[CornerTR] = rock_edge({.top = true, .right = true}, dark(0));
    t[CornerBL] = rock_edge({.bottom = true, .left = true}, dark(0));
    t[CornerBR] = rock_edge({.bottom = true, .right = true}, dark(0));
    t[InnerTL] = rock_edge({.notch_tl = true}, dark(0));
    t[InnerTR] = rock_edge({.notch_tr = true}, dark(0));
    t[InnerBL] = rock_edge({.notch_bl = true}, dark(0));
    t[InnerBR] = rock_edge({.notch_br = true}, dark(0));
    t[LedgeLeft] = ledge(-1);
    t[LedgeMid] = ledge(0);
    t[LedgeRight] = ledge(1);

    for (int k = 0; k < 3; k++) {
        t[Stalactite1 + k] = stalactites(k);
        t[Stalagmite1 + k] = stalagmites(k);
    }
    t[CrystalCyan] = crystals(pal::cyan, dark(0), false);
    t[CrystalMagenta] = crystals(pal::magenta, dark(1), false);
    t[RockCrystalCyan] = crystals(pal::cyan, rock(1), true);
    t[RockCrystalMagenta] = crystals(pal::magenta, rock(2), true);
    t[CrystalBigBottom] = dark(0);
    crystal(t[CrystalBigBottom], 7, 15, 0.1, 20, 3.6, pal::cyan);
    crystal(t[CrystalBigBottom], 3, 15, -0.6, 7, 1.6, pal::cyan);
    crystal(t[CrystalBigBottom], 11, 15, 0.7, 6, 1.4, pal::cyan);
    t[CrystalBigTop] = dark(0);
    // 29 is 15 + 14: the base lies one tile lower and the other numbers are unchanged, so the two
    // halves join when stacked.
    crystal(t[CrystalBigTop], 7, 29, 0.1, 20, 3.6, pal::cyan);  // the upper part of the same crystal

    t[WaterTop1] = pool(pal::water, true, 0, 0.26, 0.16);
    t[WaterTop2] = pool(pal::water, true, 1, 0.26, 0.16);
    t[WaterDeep1] = pool(pal::water, false, 0, 0.22, 0.14);
    t[WaterDeep2] = pool(pal::water, false, 1, 0.22, 0.14);
    t[LavaTop1] = pool(pal::lava, true, 0, 0.5, 0.3);
    t[LavaTop2] = pool(pal::lava, true, 1, 0.5, 0.3);
    t[LavaDeep1] = pool(pal::lava, false, 0, 0.45, 0.3);
    t[LavaDeep2] = pool(pal::lava, false, 1, 0.45, 0.3);
    t[LavaCrust] = lava_crust();

    t[MossTop1] = rock_edge({.top = true}, dark(0));
    moss_over(t[MossTop1], -1, 0);
    t[MossTop2] = rock_edge({.top = true}, dark(1));
    moss_over(t[MossTop2], -1, 1);
    t[MossHang1] = moss_hanging(0);
    t[MossHang2] = moss_hanging(1);
    t[MossRock] = rock(1);
    // Moss covers the rock only where the noise passes 0.58, so it grows in patches with bare rock
    // between.
    for (int y = 0; y < kTileSide; y++)
        for (int x = 0; x < kTileSide; x++)
            if (fractal(x, y, 521, {{2, 0.6}, {7, 0.4}}) > 0.58)
                t[MossRock].set(x, y, dithered(pal::moss, 0.3 + 0.4 * hash01(x, y, 522), x, y));

    for (uint32_t v = 0; v < 3; v++) t[BackWall1 + v] = back_wall(v);
    t[BackPillar] = back_pillar();

    t[BeamVertical] = dark(0);
    timber(t[BeamVertical], true, 4, 9);
    t[BeamHorizontal] = dark(0);
    timber(t[BeamHorizontal], false, 2, 7);
    t[BeamJoint] = dark(0);
    // The upright goes first, so the crossbeam lies in front, and the bolts fall where the two
    // overlap.
    timber(t[BeamJoint], true, 4, 9);
    timber(t[BeamJoint], false, 2, 7);
    for (auto [x, y] : {std::pair{5, 3}, {8, 3}, {5, 6}, {8, 6}}) t[BeamJoint].set(x, y, pal::metal.at(0.85));
    t[Ladder] = ladder();
    t[Rails] = rails();
    t[Bones] = bones();
    t[GlowShroom1] = glow_shrooms(pal::cyan, 0);
    t[GlowShroom2] = glow_shrooms(pal::magenta, 1);
    t[Gravel] = gravel();
    t[SkullRock] = skull_rock();
    t[CrackedRock] = cracked_rock();
    t[Chain] = chain();
    return tileset_bytes(t);
}

}  // namespace gamegen
