// Where the picture goes in a window or on a page, and where a pointer over it lies in the
// mouse driver's units. The window uses these; the page's script applies the same rules, and
// its tests compare the two.
#pragma once

namespace present {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest centred 4:3 rectangle of a `w` x `h` area, where the picture goes.
Rect picture_rect(int w, int h);

// Window geometry: the window's size in window units (pointer events) and its output in
// pixels, which differ on high-DPI displays.
struct Geometry {
    int win_w = 1, win_h = 1;
    int out_w = 1, out_h = 1;
};

struct DriverPoint {
    int x = 0, y = 0;
};

// Position `w` (window units) across a span [start, start + len) of output pixels, in
// `units` steps: floor((w * out / win - start) * units / len), clamped to 0..units - 1.
int to_units(int w, int win, int out, int start, int len, int units);

// A window position in driver units (x 0..639, y 0..199), clamped to the picture's edges.
DriverPoint driver_point(const Geometry& g, int wx, int wy);
bool over_picture(const Geometry& g, int wx, int wy);

}  // namespace present
