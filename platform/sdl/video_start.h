// SDL's video started on the window systems the user has, or a clear message and an end where
// there is none.
#pragma once

#include <string>

namespace sdl {

// An environment variable set for a while; restore() (or the end of the scope) puts back
// what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment() { restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void restore();

private:
    const char* name_;
    std::string old_;
    bool had_ = false, restored_ = false;
};

// SDL_Init for the video on X or Wayland (SDL_VIDEODRIVER chooses otherwise); without a
// display, says so and ends the process.
void start_video();

}  // namespace sdl
