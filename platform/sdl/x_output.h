// The window's pixels sent to the X server through shared memory on a connection of our own.
// Each sending's completion comes back as an event on that connection, read before the image
// is written again (a frame later, when it has long arrived): a frame neither waits for the
// server nor asks it for a reply, where SDL's framebuffer update waits for one every time.
// Optionally the server enlarges the image by whole factors (RENDER, the nearest pixel), so
// that along such an axis only the picture at its source size is written and sent.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace sdl {

class XOutput {
public:
    XOutput();
    ~XOutput();

    // Sets aside, on a thread of its own, shared memory of `bytes` for the first image, its
    // pages already there: writing a fresh segment's pages one fault at a time is most of the
    // first picture's time, and the window system's start leaves time for it. An output
    // whose first image fits takes it; discard_prepared() lets it go where none will.
    static void prepare(size_t bytes);
    static void discard_prepared();
    XOutput(const XOutput&) = delete;
    XOutput& operator=(const XOutput&) = delete;

    // Takes over showing pixels in `window`; false where it cannot (not on X, no MIT-SHM, a
    // server on another machine, a window not of 32-bit XRGB pixels). `server_scale`: the
    // server may enlarge (false where it has no RENDER).
    bool start(SDL_Window* window, bool server_scale);
    // Lets go of the connection, the image and the window.
    void stop();
    bool started() const;
    // Whether the server enlarges the image when asked.
    bool scales() const;

    // An image of w x h pixels to write into (0xAARRGGBB, `*pitch` pixels a row), each pixel
    // to cover fx x fy of the window; once the server has read what was sent from it before.
    // Null when it cannot be made, or the server refused something (then stop() and use
    // another way).
    uint32_t* image(int w, int h, int fx, int fy, int* pitch);
    // Sends the image's rectangle x, y, w, h to the window, the image's top left at window
    // pixel dx, dy, enlarged by the image's factors.
    void send(int x, int y, int w, int h, int dx, int dy);
    // Black over the window of win_w x win_h, outside the rectangle x, y, w, h.
    void bars(int win_w, int win_h, int x, int y, int w, int h);
    // What was sent goes out to the server.
    void flush();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace sdl
