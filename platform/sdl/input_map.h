// What the window's input means to the machine: key presses as PC key codes, and window
// positions as mouse-driver units across the picture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sdl {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest centred 4:3 rectangle of a `w` x `h` area, where the picture goes.
Rect picture_rect(int w, int h);

// Window geometry: the window's size in window units (mouse events) and the renderer's
// output in pixels, which differ on high-DPI displays.
struct Geometry {
    int win_w = 1, win_h = 1;
    int out_w = 1, out_h = 1;
};

struct DriverPoint {
    int x = 0, y = 0;
};

// A window position in driver units (x 0..639, y 0..199), clamped to the picture's edges.
DriverPoint driver_point(const Geometry& g, int wx, int wy);
bool over_picture(const Geometry& g, int wx, int wy);

// The driver's button bit for an SDL button (0 for buttons the driver does not know).
uint16_t button_bit(uint8_t sdl_button);

// Alt+Enter toggles fullscreen and never reaches the program.
bool is_fullscreen_toggle(const SDL_Keysym& key);

// F12 (with any modifier) saves a screenshot and never reaches the program either.
bool is_screenshot_key(const SDL_Keysym& key);

// The codes a key press gives without a character of its own (Enter, Esc, Ctrl+letter, the
// arrows, F-keys...): appended to `codes`. Printable characters come from text input.
void key_codes(const SDL_Keysym& key, std::vector<int>& codes);

// The ASCII characters of a text-input event; other characters are dropped.
void text_codes(const char* utf8, std::vector<int>& codes);

}  // namespace sdl
