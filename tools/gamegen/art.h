// Drawing kit of the demo data generator: the palette's layout, images of palette indices,
// periodic noise for tile textures and shaded shapes for sprites.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace gamegen {

// A run of palette entries from dark to light.
struct Ramp {
    uint8_t first;
    uint8_t count;
    // Entry for a lightness t in [0, 1] (clamped).
    uint8_t at(double t) const;
    uint8_t last() const { return static_cast<uint8_t>(first + count - 1); }
};

namespace pal {
constexpr uint8_t black = 0;
constexpr uint8_t clear = 31;  // transparent in sprites; white on screen
constexpr uint8_t white = 31;
constexpr uint8_t yellow = 50;  // the editor's status texts
constexpr uint8_t near_white = 30;

constexpr Ramp stone{1, 15};
constexpr Ramp grey{16, 16};   // ends in white
constexpr Ramp metal{16, 15};  // the greys short of white, which sprites keep clear
constexpr Ramp wood{32, 12};
constexpr Ramp gold{44, 7};  // ends in the clear yellow
constexpr Ramp skin{51, 6};
constexpr Ramp leaf{57, 15};
constexpr Ramp earth{72, 16};
constexpr Ramp water{88, 16};
constexpr Ramp moss{104, 8};
constexpr Ramp cyan{112, 8};
constexpr Ramp magenta{120, 8};
constexpr Ramp lava{128, 16};
constexpr Ramp zombie{144, 8};
constexpr Ramp bat{152, 8};
constexpr Ramp bear{160, 8};
constexpr Ramp fish{168, 8};
constexpr Ramp tentacle{176, 8};
constexpr Ramp snake{184, 8};
constexpr Ramp boss{192, 16};
constexpr Ramp cloth{208, 8};
constexpr Ramp red{216, 8};
constexpr Ramp cavedark{224, 8};
constexpr Ramp backdrop{232, 8};
constexpr Ramp sky{240, 8};
constexpr Ramp bone{248, 8};
}  // namespace pal

// 256 entries of three 6-bit components.
std::array<uint8_t, 768> build_palette();

// An image of palette indices, row by row.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> px;

    Image(int width, int height, uint8_t fill) : w(width), h(height), px(width * height, fill) {}
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    uint8_t get(int x, int y) const { return inside(x, y) ? px[y * w + x] : pal::clear; }
    void set(int x, int y, uint8_t c) {
        if (inside(x, y)) px[y * w + x] = c;
    }
    void rect(int x, int y, int rw, int rh, uint8_t c);
    void line(int x0, int y0, int x1, int y1, uint8_t c);
    // Copy `from` with its top-left at (x, y), leaving out its clear pixels.
    void paste(const Image& from, int x, int y);
    Image mirrored() const;
};

// ---- noise: deterministic, and periodic over `period` pixels so that tiles join ----
double hash01(int x, int y, uint32_t seed);
// Smooth value noise in [0, 1] with `cells` lattice cells across one period.
double value_noise(double x, double y, int cells, uint32_t seed, int period = 14);
// The same with a different number of cells across and down: grain, streaks, fissures.
double noise_xy(double x, double y, int cells_x, int cells_y, uint32_t seed, int period = 14);
// Sum of octaves (cells, weight), scaled back to [0, 1].
struct Octave {
    int cells;
    double weight;
};
double fractal(double x, double y, uint32_t seed, std::initializer_list<Octave> octaves, int period = 14);

// A ramp entry for a continuous lightness, with a light 2 x 2 ordered dither.
uint8_t dithered(Ramp ramp, double t, int x, int y, double amount = 0.5);

// ---- shapes for sprites: shaded as lit from the upper left ----
struct Painter {
    Image& img;
    double light_x = -0.55, light_y = -0.65, light_z = 0.52;

    // A lit spheroid.
    void ellipse(double cx, double cy, double rx, double ry, Ramp ramp, double bright = 0.0);
    // A lit round-ended limb from a to b; the radius runs from ra to rb.
    void capsule(double ax, double ay, double bx, double by, double ra, double rb, Ramp ramp,
                 double bright = 0.0);
    // A flat polygon shaded by `shade`(x, y) in [0, 1].
    void polygon(const std::vector<std::array<double, 2>>& points, Ramp ramp,
                 const std::function<double(double, double)>& shade);
    void polygon(const std::vector<std::array<double, 2>>& points, uint8_t colour);
    void disc(double cx, double cy, double r, uint8_t colour);
    // A dark rim around every drawn pixel that borders a clear one.
    void outline(uint8_t colour);
    double lit(double nx, double ny, double nz) const;
};

}  // namespace gamegen
