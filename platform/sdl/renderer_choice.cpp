#include "renderer_choice.h"

#include <SDL_syswm.h>

#include <cstring>
#include <initializer_list>

namespace sdl {

namespace {

// Whether an OpenGL renderer draws on the CPU (llvmpipe and friends), where SDL's own
// software renderer on the X11 shared-memory framebuffer costs far less.
bool is_software_gl(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned int);
    auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const char* name = reinterpret_cast<const char*>(get_string(kGlRenderer));
    if (!name) return false;
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
        if (std::strstr(name, soft)) return true;
    }
    return false;
}

// False when `window` is on an X server that offers no direct rendering (DRI2, DRI3 or
// NVIDIA's GLX): OpenGL there is drawn on the CPU. True when it may have a GPU.
bool gpu_possible(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11)
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode, event, error;
        if (XQueryExtension(wm.info.x11.display, extension, &opcode, &event, &error)) return true;
    }
    return false;
#else
    (void)window;
    return true;
#endif
}

}  // namespace

SDL_Renderer* choose_renderer(SDL_Window*& window, const std::function<SDL_Window*()>& make_window) {
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool software = (wanted && SDL_strcasecmp(wanted, "software") == 0) || (!wanted && !gpu_possible(window));
    if (wanted && !software) return SDL_CreateRenderer(window, -1, 0);
    SDL_Renderer* renderer = nullptr;
    if (!software) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        software = !renderer || is_software_gl(renderer);
        if (renderer && software) {
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            window = make_window();
        }
    }
    if (software) {
        // The window's own X11 shared-memory framebuffer, not one drawn through GL.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

}  // namespace sdl
