#include "presenter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sdl {

bool Presenter::start(SDL_Window* window, SDL_Renderer* renderer) {
    window_ = window;
    renderer_ = renderer;
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer_, &info);
    // SDL's software renderer scales through a full-size middle image; our own one-pass
    // scaler costs a third of that. It also serves a renderer that cannot draw into textures.
    scale_on_cpu_ = (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_TARGETTEXTURE);
    window_keeps_picture_ = info.flags & SDL_RENDERER_SOFTWARE;
    max_texture_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
    max_texture_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
    // 0xAARRGGBB pixels serve a window of 32-bit XRGB as they are, without a conversion.
    Uint32 window_format = SDL_GetWindowPixelFormat(window_);
    scaled_format_ =
        window_format == SDL_PIXELFORMAT_RGB888 ? window_format : Uint32(SDL_PIXELFORMAT_ARGB8888);
    // The software renderer draws into the window's framebuffer: of 32-bit XRGB or ARGB
    // pixels the scaler writes there itself, and the texture between is left out.
    scale_into_window_ = false;
    if (info.flags & SDL_RENDERER_SOFTWARE) {
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        scale_into_window_ = surface && (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                                         surface->format->format == SDL_PIXELFORMAT_ARGB8888);
    }
    // VORNEDIT_X_OUTPUT: "sdl" leaves the sending to SDL's framebuffer; "render" lets the X
    // server enlarge the picture along an axis of a whole factor (the same pixels).
    const char* way = std::getenv("VORNEDIT_X_OUTPUT");
    const bool sdl_sends = way && std::strcmp(way, "sdl") == 0;
    const bool server_scales = way && std::strcmp(way, "render") == 0;
    if (scale_into_window_ && !sdl_sends) x_output_.start(window_, server_scales);
    if (!x_output_.started()) XOutput::discard_prepared();
    return make_source_textures();
}

void Presenter::stop() {
    x_output_.stop();
    destroy_textures();
    renderer_ = nullptr;
    window_ = nullptr;
}

present::Geometry Presenter::geometry() const {
    present::Geometry g;
    SDL_GetWindowSize(window_, &g.win_w, &g.win_h);
    if (SDL_GetRendererOutputSize(renderer_, &g.out_w, &g.out_h) != 0) {
        g.out_w = g.win_w;
        g.out_h = g.win_h;
    }
    if (g.win_w <= 0 || g.win_h <= 0 || g.out_w <= 0 || g.out_h <= 0) return present::Geometry{};
    return g;
}

// The software renderer draws into the window's own framebuffer, which keeps the last
// picture: there only the changed rectangle is scaled and sent to the window system.
// Elsewhere (a GPU's back buffer holds nothing certain after a present) the whole picture is
// drawn each time.
void Presenter::present(present::Picture& picture) {
    if (!picture.valid()) {
        redraw_whole_ = false;
        return;
    }
    if (show(Frame{picture.pixels(), picture.width(), picture.height(), picture.changes()}))
        picture.take_changes();
}

void Presenter::present_frame(const uint32_t* pixels, int w, int h) {
    show(Frame{pixels, w, h, present::Region::all(w, h)});
}

bool Presenter::show(const Frame& frame) {
    bool whole = redraw_whole_ || !window_keeps_picture_ || !whole_shown_;
    redraw_whole_ = false;
    if (!renderer_) return false;
    const present::Geometry g = geometry();
    const present::Rect r = present::picture_rect(g.out_w, g.out_h);
    if (r.w <= 0 || r.h <= 0) return false;  // minimised: the changes wait
    if (x_output_.started()) return on_x_output(frame, g, r, whole);
    if (scale_into_window_) return on_window_surface(frame, g, r, whole);

    SDL_Rect changed{};
    SDL_Texture* scaled = scale_on_cpu_ ? on_cpu(frame, r, &changed) : on_gpu(frame, r);

    const std::array<int, 6> placement{r.x, r.y, r.w, r.h, g.out_w, g.out_h};
    whole = whole || whole_placement_ != placement;
    if (!whole) {
        if (!scaled || changed.w <= 0 || changed.h <= 0) return true;
        SDL_Rect dst{r.x + changed.x, r.y + changed.y, changed.w, changed.h};
        SDL_RenderCopy(renderer_, scaled, &changed, &dst);
        // The software renderer's present sends the whole window surface; these pixels suffice.
        SDL_RenderFlush(renderer_);
        SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
        return true;
    }
    // The bars; in the window's own framebuffer a picture that fills it needs none.
    if (!window_keeps_picture_ || r.w < g.out_w || r.h < g.out_h) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    SDL_Rect dst{r.x, r.y, r.w, r.h};
    if (scaled) SDL_RenderCopy(renderer_, scaled, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    whole_shown_ = scaled != nullptr;
    whole_placement_ = placement;
    return true;
}

// Straight into the window's framebuffer: the bars and everything on a whole drawing, else
// the output pixels the changes touch; then those are sent.
bool Presenter::on_window_surface(const Frame& frame, const present::Geometry& g, const present::Rect& r,
                                  bool whole) {
    const std::array<int, 6> placement{r.x, r.y, r.w, r.h, g.out_w, g.out_h};
    whole = whole || whole_placement_ != placement;
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w < r.x + r.w || surface->h < r.y + r.h) {
        redraw_whole_ = true;  // the framebuffer follows the window's new size: next time
        return false;
    }
    scaler_.configure(frame.w, frame.h, r.w, r.h);
    if (whole) scaler_.invalidate();
    const present::Region out = scaler_.output_changes(frame.changes);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        redraw_whole_ = true;
        return false;
    }
    if (whole && (r.w < surface->w || r.h < surface->h)) SDL_FillRect(surface, nullptr, 0);
    const int pitch = surface->pitch / 4;
    if (!out.empty()) {
        uint32_t* at = static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(r.y + out.top) * pitch +
                       r.x + out.left;
        scaler_.scale(frame.pixels, frame.changes, at, pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
        whole_shown_ = true;
        whole_placement_ = placement;
    } else if (!out.empty()) {
        SDL_Rect dst{r.x + out.left, r.y + out.top, out.width(), out.height()};
        SDL_UpdateWindowSurfaceRects(window_, &dst, 1);
    }
    return true;
}

// Through the own connection to the X server: the picture (the bars besides on a whole
// drawing) scaled into the output's image, the output pixels the changes touch sent. Where the
// server enlarges, the picture is scaled only to its size divided by the whole factors: the
// crisp scale at a whole factor repeats each pixel, which the server's nearest pixel does too.
bool Presenter::on_x_output(const Frame& frame, const present::Geometry& g, const present::Rect& r,
                            bool whole) {
    const std::array<int, 6> placement{r.x, r.y, r.w, r.h, g.out_w, g.out_h};
    whole = whole || whole_placement_ != placement;
    const bool scales = x_output_.scales();
    const int fx = scales && r.w % frame.w == 0 ? r.w / frame.w : 1;
    const int fy = scales && r.h % frame.h == 0 ? r.h / frame.h : 1;
    const int w = r.w / fx, h = r.h / fy;
    int pitch = 0;
    uint32_t* image = x_output_.image(w, h, fx, fy, &pitch);
    if (!image) {  // the server refused: SDL's framebuffer from now on
        x_output_.stop();
        redraw_whole_ = true;
        return false;
    }
    scaler_.configure(frame.w, frame.h, w, h);
    if (whole) scaler_.invalidate();
    const present::Region out = scaler_.output_changes(frame.changes);
    if (!out.empty())
        scaler_.scale(frame.pixels, frame.changes, image + static_cast<size_t>(out.top) * pitch + out.left,
                      pitch);
    if (whole) x_output_.bars(g.out_w, g.out_h, r.x, r.y, r.w, r.h);
    if (!out.empty()) x_output_.send(out.left, out.top, out.width(), out.height(), r.x, r.y);
    x_output_.flush();
    if (whole) {
        whole_shown_ = true;
        whole_placement_ = placement;
    }
    return true;
}

// On the CPU the crisp scale is done in one pass, straight into a texture of the picture's
// final size, redoing only the pixels that changed; *changed is set to those.
SDL_Texture* Presenter::on_cpu(const Frame& frame, const present::Rect& r, SDL_Rect* changed) {
    *changed = SDL_Rect{0, 0, 0, 0};
    scaler_.configure(frame.w, frame.h, r.w, r.h);
    if (!scaled_ || scaled_w_ != r.w || scaled_h_ != r.h) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_ = SDL_CreateTexture(renderer_, scaled_format_, SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
        if (!scaled_) return nullptr;
        scaled_w_ = r.w;
        scaled_h_ = r.h;
        SDL_SetTextureBlendMode(scaled_, SDL_BLENDMODE_NONE);
        scaler_.invalidate();
    }
    const present::Region out = scaler_.output_changes(frame.changes);
    if (out.empty()) return scaled_;
    // Every pixel of the locked rectangle is written, as a streaming texture asks.
    SDL_Rect rect{out.left, out.top, out.width(), out.height()};
    void* at;
    int pitch;
    if (SDL_LockTexture(scaled_, &rect, &at, &pitch) != 0) {
        scaler_.invalidate();
        return scaled_;
    }
    scaler_.scale(frame.pixels, frame.changes, static_cast<uint32_t*>(at), pitch / 4);
    SDL_UnlockTexture(scaled_);
    *changed = rect;
    return scaled_;
}

// On the GPU: the changed pixels into the source texture, its whole-factor enlargement, and
// the renderer's linear scale from there.
SDL_Texture* Presenter::on_gpu(const Frame& frame, const present::Rect& r) {
    // The graphics picture has a texture of its size; text and the overlay's frames share one.
    SDL_Texture* source =
        frame.w == pc::kScreenW && frame.h == pc::kScreenH ? graphics_source_ : text_source_;
    const int sw = frame.w, sh = frame.h;
    const present::Region& changes = frame.changes;
    if (!changes.empty()) {
        SDL_Rect rect{changes.left, changes.top, changes.width(), changes.height()};
        SDL_UpdateTexture(source, &rect, frame.pixels + changes.top * sw + changes.left, sw * 4);
        enlarged_stale_ = true;
    }
    return enlarged(source, sw, sh, r.w, r.h);
}

// The source scaled up by whole factors (nearest), at least as large as the picture, so that
// the renderer's linear scale to the picture's size stays crisp.
SDL_Texture* Presenter::enlarged(SDL_Texture* source, int sw, int sh, int w, int h) {
    const int kx = std::clamp((w + sw - 1) / sw, 1, std::max(1, max_texture_w_ / sw));
    const int ky = std::clamp((h + sh - 1) / sh, 1, std::max(1, max_texture_h_ / sh));
    if (!enlarged_ || enlarged_w_ != sw * kx || enlarged_h_ != sh * ky) {
        if (enlarged_) SDL_DestroyTexture(enlarged_);
        enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw * kx,
                                      sh * ky);
        if (!enlarged_) return source;
        enlarged_w_ = sw * kx;
        enlarged_h_ = sh * ky;
        SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(enlarged_, SDL_BLENDMODE_NONE);
        enlarged_stale_ = true;
    }
    if (enlarged_stale_) {
        SDL_SetRenderTarget(renderer_, enlarged_);
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        enlarged_stale_ = false;
    }
    return enlarged_;
}

void Presenter::targets_lost() {
    enlarged_stale_ = true;
    redraw_whole_ = true;
}

bool Presenter::textures_lost() {
    destroy_textures();
    return make_source_textures();
}

SDL_Texture* Presenter::make_source_texture(int w, int h) {
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!t) return nullptr;
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    return t;
}

bool Presenter::make_source_textures() {
    if (scale_on_cpu_) return true;
    graphics_source_ = make_source_texture(pc::kScreenW, pc::kScreenH);
    text_source_ = make_source_texture(present::kTextW, present::kTextH);
    return graphics_source_ && text_source_;
}

void Presenter::destroy_textures() {
    for (SDL_Texture** t : {&enlarged_, &graphics_source_, &text_source_, &scaled_}) {
        if (*t) SDL_DestroyTexture(*t);
        *t = nullptr;
    }
    whole_shown_ = false;
}

}  // namespace sdl
