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

// Whether the window system may have input waiting: on X, events Xlib has queued or data
// from the server since the last call; elsewhere always true.
bool input_may_be_waiting();

// False when `window` is on an X server that offers no direct rendering (DRI2, DRI3 or
// NVIDIA's GLX): OpenGL there is drawn on the CPU. True when it may have a GPU.
bool gpu_possible(SDL_Window* window);

}  // namespace sdl
