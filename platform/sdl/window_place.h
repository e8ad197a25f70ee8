// Where the window opens: the largest multiple of 320 x 240 (up to 1280 x 960) that fits the
// usable desktop with room for the window system's frame, centred in it.
#pragma once

#include <SDL.h>

namespace sdl {

// Room kept for a window manager's frame: its title bar above, its borders around.
constexpr int kFrameTop = 40;
constexpr int kFrameSide = 8;

// The window's client area, in desktop coordinates, within `usable` (the desktop less its
// panels).
SDL_Rect window_place(const SDL_Rect& usable);

}  // namespace sdl
