/*
 * Integer arithmetic that places the 4:3 picture and maps pointer positions into it. Both pointer
 * functions derive the rectangle anew from the output size, so a resize needs no other call.
 */
#include "geometry.h"

#include <algorithm>
#include <cstdint>

namespace present {

namespace {

// floor(n / d) for d > 0.
int64_t floor_div(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

}  // namespace

int to_units(int w, int win, int out, int start, int len, int units) {
    if (len <= 0 || win <= 0) return 0;
    // Scaling by win here and in the divisor leaves a single rounding, at the end: w 400 of win
    // 800, out 1600, start 0, len 1600, units 640 gives 409600000 / 1280000 = 320.
    int64_t n = (int64_t(w) * out - int64_t(start) * win) * units;
    int64_t v = floor_div(n, int64_t(len) * win);
    return static_cast<int>(std::clamp<int64_t>(v, 0, units - 1));
}

Rect picture_rect(int w, int h) {
    Rect r;
    if (w <= 0 || h <= 0) return r;
    // Ratios compared by cross-multiplying: 1920 x 1080 gives 5760 >= 4320, so the height limits
    // and the picture is 1440 wide at x 240.
    if (int64_t(w) * 3 >= int64_t(h) * 4) {
        r.h = h;
        r.w = static_cast<int>(int64_t(h) * 4 / 3);
    } else {
        r.w = w;
        r.h = static_cast<int>(int64_t(w) * 3 / 4);
    }
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}

DriverPoint driver_point(const Geometry& g, int wx, int wy) {
    Rect r = picture_rect(g.out_w, g.out_h);
    return {to_units(wx, g.win_w, g.out_w, r.x, r.w, 640), to_units(wy, g.win_h, g.out_h, r.y, r.h, 200)};
}

bool over_picture(const Geometry& g, int wx, int wy) {
    Rect r = picture_rect(g.out_w, g.out_h);
    int64_t ox = int64_t(wx) * g.out_w, oy = int64_t(wy) * g.out_h;
    return ox >= int64_t(r.x) * g.win_w && ox < int64_t(r.x + r.w) * g.win_w &&
           oy >= int64_t(r.y) * g.win_h && oy < int64_t(r.y + r.h) * g.win_h;
}

}  // namespace present
