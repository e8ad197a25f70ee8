#include "input_map.h"

#include <algorithm>

namespace sdl {

namespace {

// floor(n / d) for d > 0.
int64_t floor_div(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// Position `w` (window units) across a span [start, start + len) of output pixels, in
// `units` steps: floor((w * out / win - start) * units / len), clamped.
int to_units(int w, int win, int out, int start, int len, int units) {
    if (len <= 0 || win <= 0) return 0;
    int64_t n = (int64_t(w) * out - int64_t(start) * win) * units;
    int64_t v = floor_div(n, int64_t(len) * win);
    return static_cast<int>(std::clamp<int64_t>(v, 0, units - 1));
}

struct ScanKey {
    SDL_Keycode sym;
    int scan;
};

// Keys without a character: the BIOS gives 0 and then the scan code.
constexpr ScanKey kScanKeys[] = {
    {SDLK_UP, 72},   {SDLK_DOWN, 80},   {SDLK_LEFT, 75},     {SDLK_RIGHT, 77},  {SDLK_HOME, 71},
    {SDLK_END, 79},  {SDLK_PAGEUP, 73}, {SDLK_PAGEDOWN, 81}, {SDLK_INSERT, 82}, {SDLK_DELETE, 83},
    {SDLK_F1, 59},   {SDLK_F2, 60},     {SDLK_F3, 61},       {SDLK_F4, 62},     {SDLK_F5, 63},
    {SDLK_F6, 64},   {SDLK_F7, 65},     {SDLK_F8, 66},       {SDLK_F9, 67},     {SDLK_F10, 68},
    {SDLK_F11, 133}, {SDLK_F12, 134},
};

// The keypad's navigation keys while Num Lock is off (with it on they type digits).
struct PadKey {
    SDL_Scancode code;
    int scan;
};
constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_8, 72}, {SDL_SCANCODE_KP_2, 80},      {SDL_SCANCODE_KP_4, 75}, {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_1, 79},      {SDL_SCANCODE_KP_9, 73}, {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_PERIOD, 83},
};

}  // namespace

Rect picture_rect(int w, int h) {
    Rect r;
    if (w <= 0 || h <= 0) return r;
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

uint16_t button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        default: return 0;
    }
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

bool is_screenshot_key(const SDL_Keysym& key) { return key.sym == SDLK_F12; }

void key_codes(const SDL_Keysym& key, std::vector<int>& codes) {
    switch (key.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: codes.push_back(13); return;
        case SDLK_BACKSPACE: codes.push_back(8); return;
        case SDLK_TAB: codes.push_back(9); return;
        case SDLK_ESCAPE: codes.push_back(27); return;
        default: break;
    }
    // Ctrl+Alt is AltGr on some layouts, which types characters of its own.
    if ((key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
        codes.push_back(key.sym - SDLK_a + 1);
        return;
    }
    for (const ScanKey& k : kScanKeys) {
        if (k.sym == key.sym) {
            codes.push_back(0);
            codes.push_back(k.scan);
            return;
        }
    }
    if (!(key.mod & KMOD_NUM)) {
        for (const PadKey& k : kPadKeys) {
            if (k.code == key.scancode) {
                codes.push_back(0);
                codes.push_back(k.scan);
                return;
            }
        }
    }
}

void text_codes(const char* utf8, std::vector<int>& codes) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F) codes.push_back(*p);
    }
}

}  // namespace sdl
