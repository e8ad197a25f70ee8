// The picture's way to the window, once a frame: what changed of it scaled crisply into the
// largest centred 4:3 rectangle, black bars around it, and the present.
#pragma once

#include <SDL.h>

#include <array>

#include "platform/present/crisp_scaler.h"
#include "platform/present/geometry.h"
#include "platform/present/picture.h"
#include "platform/sdl/x_output.h"

namespace sdl {

class Presenter {
public:
    // Takes over drawing with `renderer` in `window`; false when its textures cannot be made.
    bool start(SDL_Window* window, SDL_Renderer* renderer);
    // Lets go of the textures (the renderer and the window stay the caller's).
    void stop();

    // Show the picture's changes (or all of it when the window needs it) and take them.
    void present(present::Picture& picture);
    // Show a whole frame of `w` x `h` pixels made from the picture (the picture with the
    // shell's overlay); whatever is shown after it must be shown whole (redraw_whole, and the
    // picture converted anew).
    void present_frame(const uint32_t* pixels, int w, int h);

    // The next present draws the whole window: it was exposed, resized or made fullscreen.
    void redraw_whole() { redraw_whole_ = true; }
    bool whole_redraw_due() const { return redraw_whole_; }
    // The renderer lost what it had drawn into textures.
    void targets_lost();
    // The renderer lost every texture: make them anew (false when that fails); the caller
    // then shows the whole picture again.
    bool textures_lost();

    // The window's size and the renderer's output size.
    present::Geometry geometry() const;

private:
    // Pixels to show and the rectangle of them that changed.
    struct Frame {
        const uint32_t* pixels;
        int w, h;
        present::Region changes;
    };
    // True when the frame's changes were taken (shown, or kept to show whole).
    bool show(const Frame& frame);

    SDL_Texture* make_source_texture(int w, int h);
    bool make_source_textures();
    void destroy_textures();
    SDL_Texture* on_gpu(const Frame& frame, const present::Rect& r);
    SDL_Texture* on_cpu(const Frame& frame, const present::Rect& r, SDL_Rect* changed);
    SDL_Texture* enlarged(SDL_Texture* source, int sw, int sh, int w, int h);
    bool on_window_surface(const Frame& frame, const present::Geometry& g, const present::Rect& r,
                           bool whole);
    bool on_x_output(const Frame& frame, const present::Geometry& g, const present::Rect& r, bool whole);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int max_texture_w_ = 0, max_texture_h_ = 0;
    // How this renderer is best served: scaled on the CPU (SDL's software renderer, or one
    // that cannot draw into textures), and whether the window keeps what the last present
    // showed (the software renderer's own framebuffer).
    bool scale_on_cpu_ = false;
    bool window_keeps_picture_ = false;
    // The software renderer's target is the window's own framebuffer, of 32-bit pixels the
    // crisp scaler can write as they are: it writes there, without a texture between.
    bool scale_into_window_ = false;
    // ... and on X it sends them itself, through shared memory, without a reply to wait for:
    // SDL's framebuffer is left aside then.
    XOutput x_output_;

    // On the GPU: the picture's pixels in a texture of their size, one for each mode...
    SDL_Texture* graphics_source_ = nullptr;
    SDL_Texture* text_source_ = nullptr;
    // ... enlarged by whole factors (nearest) into a target texture, scaled linearly from there.
    SDL_Texture* enlarged_ = nullptr;
    int enlarged_w_ = 0, enlarged_h_ = 0;
    bool enlarged_stale_ = true;

    // On the CPU: the picture at its final size, written by the crisp scaler.
    present::CrispScaler scaler_;
    SDL_Texture* scaled_ = nullptr;
    int scaled_w_ = 0, scaled_h_ = 0;
    Uint32 scaled_format_ = SDL_PIXELFORMAT_ARGB8888;

    bool redraw_whole_ = false;
    bool whole_shown_ = false;              // the last whole drawing showed the picture ...
    std::array<int, 6> whole_placement_{};  // ... at x, y, w, h in an output of w, h
};

}  // namespace sdl
