/*
 * Builds the 256-colour palette and draws into images of palette indices. Shading takes two steps:
 * a shape or texture computes a lightness, and a Ramp turns it into an entry, either directly or
 * through dithered, which mixes neighbouring entries. The Painter shapes test each pixel at its
 * centre and write through Image::set, which drops pixels outside the image. The noise depends
 * only on its arguments, so repeated runs give the same picture. Later drawing covers earlier
 * drawing, so the order of calls matters, and outline has to follow the shapes it rims.
 */
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace gamegen {

// Rounds to the nearest step: stone starts at 1 with 15 entries, so t = 0.5 gives step 7 and entry
// 8.
uint8_t Ramp::at(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    const int k = static_cast<int>(std::lround(t * (count - 1)));
    return static_cast<uint8_t>(first + k);
}

namespace {

struct Rgb {
    double r, g, b;
};

// Each ramp's key colours, dark to light, spread evenly along it.
struct RampColours {
    Ramp ramp;
    // build_palette blends between neighbouring keys, so a ramp needs at least two; with one,
    // size() - 2 would be out of range.
    std::vector<Rgb> keys;
};

const std::vector<RampColours>& ramp_colours() {
    // Together the ramps fill entries 1 to 255 without overlap. metal is missing because it shares
    // grey's entries, and grey must end in full white, as entry 31 is pal::white.
    static const std::vector<RampColours> table = {
        {pal::stone, {{4, 4, 7}, {14, 14, 19}, {24, 25, 30}, {36, 37, 41}, {50, 50, 53}}},
        {pal::grey, {{5, 5, 5}, {63, 63, 63}}},
        {pal::wood, {{9, 4, 2}, {20, 10, 4}, {32, 19, 8}, {45, 31, 16}, {57, 45, 29}}},
        {pal::gold, {{22, 10, 0}, {40, 25, 2}, {55, 44, 6}, {63, 60, 16}}},
        {pal::skin, {{26, 12, 8}, {42, 25, 16}, {54, 37, 27}, {61, 48, 38}}},
        {pal::leaf, {{2, 7, 4}, {5, 16, 6}, {11, 27, 7}, {22, 38, 9}, {36, 49, 13}, {50, 58, 24}}},
        {pal::earth, {{7, 3, 3}, {15, 8, 5}, {25, 14, 8}, {34, 22, 12}, {43, 31, 18}, {53, 42, 28}}},
        {pal::water, {{2, 5, 15}, {4, 11, 26}, {8, 21, 38}, {16, 33, 49}, {32, 48, 58}, {48, 59, 63}}},
        {pal::moss, {{5, 10, 2}, {14, 24, 4}, {26, 38, 8}, {42, 50, 16}}},
        {pal::cyan, {{2, 10, 16}, {6, 26, 36}, {16, 44, 54}, {46, 62, 63}}},
        {pal::magenta, {{12, 2, 16}, {30, 6, 38}, {48, 20, 56}, {62, 44, 63}}},
        {pal::lava, {{10, 0, 0}, {28, 2, 0}, {46, 10, 0}, {60, 28, 0}, {63, 47, 6}, {63, 61, 36}}},
        {pal::zombie, {{7, 10, 7}, {16, 22, 13}, {26, 34, 20}, {38, 46, 30}, {50, 56, 42}}},
        {pal::bat, {{7, 3, 9}, {16, 8, 18}, {27, 16, 28}, {41, 30, 40}}},
        {pal::bear, {{7, 3, 1}, {17, 9, 4}, {29, 17, 8}, {43, 30, 17}}},
        {pal::fish, {{2, 8, 9}, {5, 20, 20}, {12, 34, 30}, {30, 50, 40}}},
        {pal::tentacle, {{13, 3, 12}, {30, 9, 25}, {46, 21, 38}, {60, 40, 52}}},
        {pal::snake, {{5, 11, 2}, {13, 24, 4}, {28, 40, 8}, {50, 56, 18}}},
        {pal::boss, {{8, 0, 2}, {20, 2, 4}, {32, 5, 6}, {43, 10, 8}, {52, 20, 12}, {60, 36, 24}}},
        {pal::cloth, {{4, 5, 15}, {9, 14, 32}, {18, 28, 48}, {34, 44, 60}}},
        {pal::red, {{14, 0, 0}, {32, 3, 3}, {50, 10, 8}, {62, 30, 24}}},
        {pal::cavedark, {{1, 1, 3}, {4, 4, 8}, {8, 7, 13}, {13, 12, 19}}},
        {pal::backdrop, {{2, 6, 7}, {5, 11, 11}, {8, 16, 14}, {13, 22, 18}}},
        {pal::sky, {{22, 36, 52}, {42, 53, 62}}},
        {pal::bone, {{18, 15, 10}, {34, 30, 22}, {50, 47, 38}, {62, 61, 54}}},
    };
    return table;
}

}  // namespace

std::array<uint8_t, 768> build_palette() {
    std::array<uint8_t, 768> out{};  // entry 0 stays black
    for (const RampColours& rc : ramp_colours()) {
        for (int k = 0; k < rc.ramp.count; k++) {
            const double t = rc.ramp.count == 1 ? 0 : double(k) / (rc.ramp.count - 1);
            const double at = t * (rc.keys.size() - 1);
            // The last entry lands exactly on the last key, so the index is held one back and f
            // becomes 1. In stone, k = 1 gives at = 4 / 14 = 0.29, between keys 0 and 1, and red 4
            // + 10 * 0.29 rounds to 7.
            const size_t i = std::min(static_cast<size_t>(at), rc.keys.size() - 2);
            const double f = at - i;
            const Rgb& a = rc.keys[i];
            const Rgb& b = rc.keys[i + 1];
            const int entry = rc.ramp.first + k;
            out[entry * 3 + 0] = static_cast<uint8_t>(std::lround(a.r + (b.r - a.r) * f));
            out[entry * 3 + 1] = static_cast<uint8_t>(std::lround(a.g + (b.g - a.g) * f));
            out[entry * 3 + 2] = static_cast<uint8_t>(std::lround(a.b + (b.b - a.b) * f));
        }
    }
    return out;
}

void Image::rect(int x, int y, int rw, int rh, uint8_t c) {
    for (int j = y; j < y + rh; j++)
        for (int i = x; i < x + rw; i++) set(i, j, c);
}

// Bresenham's walk in integers, both ends included. dy is kept negative, so err can weigh the two
// directions in one number. From (0, 0) to (2, 1) it sets (0, 0), (1, 1) and (2, 1).
void Image::line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        set(x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        // Both tests use the error from before the step, so x and y can move together on a
        // diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// clear and white are the same entry, 31, so white pixels of the source are left out too.
void Image::paste(const Image& from, int x, int y) {
    for (int j = 0; j < from.h; j++)
        for (int i = 0; i < from.w; i++)
            if (from.get(i, j) != pal::clear) set(x + i, y + j, from.get(i, j));
}

Image Image::mirrored() const {
    Image out(w, h, pal::clear);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) out.px[j * w + i] = px[j * w + (w - 1 - i)];
    return out;
}

double hash01(int x, int y, uint32_t seed) {
    // The casts make negative coordinates wrap instead of overflowing a signed int. The shifts and
    // multiplications then spread nearby inputs apart, and the low 24 bits over 2^24 stay below 1.
    uint32_t h =
        seed * 0x9E3779B9u ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^ static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / double(0x1000000);
}

double value_noise(double x, double y, int cells, uint32_t seed, int period) {
    return noise_xy(x, y, cells, cells, seed, period);
}

double noise_xy(double x, double y, int cells_x, int cells_y, uint32_t seed, int period) {
    // The position in lattice cells: with 7 cells over 14 pixels, x = 3 lies halfway between
    // corners 1 and 2. With 14 cells whole pixels fall on corners and get unblended noise, and
    // with 1 cell the value is constant along that axis.
    const double u = x * cells_x / period, v = y * cells_y / period;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const double fx = u - x0, fy = v - y0;
    auto corner = [&](int cx, int cy) {
        // % keeps the sign in C++, so the second step turns -1 into 6 for 7 cells. Corner 7
        // becomes corner 0, which makes the two edges of a tile meet.
        return hash01(((cx % cells_x) + cells_x) % cells_x, ((cy % cells_y) + cells_y) % cells_y, seed);
    };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double sx = smooth(fx), sy = smooth(fy);
    const double top = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * sx;
    const double bottom = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

double fractal(double x, double y, uint32_t seed, std::initializer_list<Octave> octaves, int period) {
    double sum = 0, weights = 0;
    uint32_t k = 0;
    for (const Octave& o : octaves) {
        sum += o.weight * value_noise(x, y, o.cells, seed * 31 + k++, period);
        weights += o.weight;
    }
    // Dividing by the weights makes them relative, so they needn't add up to 1.
    return weights > 0 ? sum / weights : 0.5;
}

uint8_t dithered(Ramp ramp, double t, int x, int y, double amount) {
    static constexpr double bayer[4] = {0.0, 0.5, 0.75, 0.25};
    // 0.375 is the mean of the four offsets, so the dither doesn't shift the average lightness.
    // For 15 entries, t = 0.53 and amount 0.5, steps is 7.42 plus -0.19, 0.06, 0.19 or -0.06, so
    // one pixel in four takes step 8.
    const double steps = t * (ramp.count - 1) + (bayer[(y & 1) * 2 + (x & 1)] - 0.375) * amount;
    const int k = std::clamp(static_cast<int>(std::lround(steps)), 0, ramp.count - 1);
    return static_cast<uint8_t>(ramp.first + k);
}

double Painter::lit(double nx, double ny, double nz) const {
    // 0.18 is what a face turned away still gets, and a unit normal facing the light gets 1. Rows
    // grow downward, so the negative light_y puts the light above.
    const double len = std::sqrt(light_x * light_x + light_y * light_y + light_z * light_z);
    const double d = (nx * light_x + ny * light_y + nz * light_z) / len;
    return 0.18 + 0.82 * std::max(0.0, d);
}

void Painter::ellipse(double cx, double cy, double rx, double ry, Ramp ramp, double bright) {
    for (int y = static_cast<int>(cy - ry) - 1; y <= cy + ry + 1; y++)
        for (int x = static_cast<int>(cx - rx) - 1; x <= cx + rx + 1; x++) {
            // u and v are also the x and y of the normal on a unit sphere; its depth is sqrt(1 -
            // d), which the skip of d > 1 keeps real.
            const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            const double d = u * u + v * v;
            if (d > 1) continue;
            img.set(x, y, dithered(ramp, lit(u, v, std::sqrt(1 - d)) + bright, x, y, 0.6));
        }
}

void Painter::capsule(double ax, double ay, double bx, double by, double ra, double rb, Ramp ramp,
                      double bright) {
    const double r = std::max(ra, rb);
    const int x0 = static_cast<int>(std::min(ax, bx) - r) - 1,
              x1 = static_cast<int>(std::max(ax, bx) + r) + 1;
    const int y0 = static_cast<int>(std::min(ay, by) - r) - 1,
              y1 = static_cast<int>(std::max(ay, by) + r) + 1;
    const double dx = bx - ax, dy = by - ay;
    const double len2 = dx * dx + dy * dy;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) {
            const double px = x + 0.5, py = y + 0.5;
            // How far along the limb the nearest point lies; the clamp rounds off the ends. When a
            // and b coincide, t is 0 and a ball of radius ra remains.
            const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
            const double qx = ax + dx * t, qy = ay + dy * t;
            const double rr = ra + (rb - ra) * t;
            const double nx = (px - qx) / rr, ny = (py - qy) / rr;
            const double d = nx * nx + ny * ny;
            if (d > 1) continue;
            img.set(x, y, dithered(ramp, lit(nx, ny, std::sqrt(1 - d)) + bright, x, y, 0.6));
        }
}

namespace {

bool in_polygon(const std::vector<std::array<double, 2>>& pts, double x, double y) {
    bool in = false;
    // Counts the edges crossed on the way right, and an odd count is inside. A level edge fails
    // the first test, so the division never sees b[1] - a[1] = 0. With no points the loop doesn't
    // run.
    for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
        const auto& a = pts[i];
        const auto& b = pts[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
    }
    return in;
}

}  // namespace

void Painter::polygon(const std::vector<std::array<double, 2>>& points, Ramp ramp,
                      const std::function<double(double, double)>& shade) {
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            if (in_polygon(points, x + 0.5, y + 0.5))
                img.set(x, y, dithered(ramp, shade(x + 0.5, y + 0.5), x, y, 0.6));
}

void Painter::polygon(const std::vector<std::array<double, 2>>& points, uint8_t colour) {
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            if (in_polygon(points, x + 0.5, y + 0.5)) img.set(x, y, colour);
}

void Painter::disc(double cx, double cy, double r, uint8_t colour) {
    for (int y = static_cast<int>(cy - r) - 1; y <= cy + r + 1; y++)
        for (int x = static_cast<int>(cx - r) - 1; x <= cx + r + 1; x++) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) img.set(x, y, colour);
        }
}

void Painter::outline(uint8_t colour) {
    // Neighbours are read from a copy; in img itself the rim just drawn would count as shape and
    // go on spreading. Side neighbours count, diagonal ones don't, and the rim grows outward into
    // clear pixels.
    const Image before = img;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            if (before.get(x, y) != pal::clear) continue;
            const bool edge = (before.inside(x - 1, y) && before.get(x - 1, y) != pal::clear) ||
                              (before.inside(x + 1, y) && before.get(x + 1, y) != pal::clear) ||
                              (before.inside(x, y - 1) && before.get(x, y - 1) != pal::clear) ||
                              (before.inside(x, y + 1) && before.get(x, y + 1) != pal::clear);
            if (edge) img.set(x, y, colour);
        }
}

}  // namespace gamegen
