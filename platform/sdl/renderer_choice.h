// Which of SDL's renderers draws the window.
#pragma once

#include <SDL.h>

#include <functional>

namespace sdl {

// The accelerated renderer, unless it is OpenGL drawn on the CPU: then SDL's software
// renderer on a fresh window from `make_window`, which replaces *window. A display that
// cannot have a GPU behind it (Xvfb, VNC, a remote X server) goes to the software renderer at
// once, without starting an OpenGL only to find it drawn on the CPU. A renderer named in
// SDL_RENDER_DRIVER is taken as it is. Null when none could be made.
SDL_Renderer* choose_renderer(SDL_Window*& window, const std::function<SDL_Window*()>& make_window);

}  // namespace sdl
