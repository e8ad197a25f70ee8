// A window can vanish without a close request: destroyed by another X client (xdotool
// windowclose, a window manager's kill). That counts as closing it.
#pragma once

#include <SDL.h>

namespace sdl {

// Start watching `window`; call once it exists.
void watch_window(SDL_Window* window);
// Whether an event says the watched window was destroyed.
bool window_destroyed(const SDL_Event& e);
// Whether the X server refused a request because the watched window is gone.
bool window_lost();

}  // namespace sdl
