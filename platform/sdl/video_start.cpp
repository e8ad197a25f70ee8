// Choosing the window system and starting SDL's video on it.
#include "platform/sdl/video_start.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace sdl {

namespace {

constexpr const char* kTitle = "Veldrune Mapeditor";
constexpr const char* kProgram = "vornedit";

// Nonempty environment variable, or null.
const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// No window system to show the window on: say so and end, instead of running unseen.
[[noreturn]] void no_display(const std::string& why) {
    std::fprintf(stderr,
                 "%s: no display to open the window on (%s); start it on a desktop, or run vornedit-headless "
                 "for the editor without a window\n",
                 kProgram, why.c_str());
    std::exit(1);
}

// Only the window systems the user has: never SDL's offscreen or dummy drivers, nor one
// that takes over a text console, unless SDL_VIDEODRIVER asks for them. Returns whether
// the choice was the user's.
bool choose_video_driver() {
    if (environment("SDL_VIDEODRIVER")) return true;
    std::string drivers;
    if (environment("DISPLAY")) drivers = "x11";
    if (environment("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
    if (drivers.empty()) no_display("DISPLAY is not set, nor WAYLAND_DISPLAY");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return false;
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
}

void ScopedEnvironment::restore() {
    if (restored_) return;
    restored_ = true;
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
}

void start_video() {
    const bool driver_named = choose_video_driver();
    if (SDL_Init(SDL_INIT_VIDEO) == 0) return;
    if (driver_named) {
        std::fprintf(stderr, "%s: %s: %s\n", kTitle, "cannot start the video", SDL_GetError());
        std::exit(1);
    }
    const char* display = environment("DISPLAY");
    no_display(display ? std::string("DISPLAY=") + display + " does not answer: " + SDL_GetError()
                       : std::string(SDL_GetError()));
}

}  // namespace sdl
