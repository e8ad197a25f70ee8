// The machine in a real window: the picture, the 70 Hz retrace in real time, and keys and
// mouse from SDL2.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../pc.h"
#include "crisp_scaler.h"
#include "frame_clock.h"
#include "glyph_atlas.h"
#include "input_map.h"
#include "present_convert.h"
#include "window_watch.h"

namespace {

using sdl::FrameClock;

constexpr const char* kTitle = "Veldrune Mapeditor";
constexpr int kGfxW = pc::kScreenW, kGfxH = pc::kScreenH;
constexpr int kTextW = pc::kTextCols * sdl::kCellW, kTextH = pc::kTextRows * sdl::kCellH;
constexpr uint64_t kBlinkFrames = 16;               // the cursor is on 16 frames, then off 16
constexpr int kCursorTop = 13, kCursorBottom = 14;  // the underline's rows within the cell

// The 16 text colours are the default palette's first 16 entries.
const std::array<uint32_t, 16>& text_colours() {
    static const std::array<uint32_t, 16> colours = [] {
        static pc::Vga vga;
        vga.load_default_palette();
        std::array<uint32_t, 16> c{};
        for (int i = 0; i < 16; ++i) c[i] = vga.argb(static_cast<uint8_t>(i));
        return c;
    }();
    return colours;
}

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

// An environment variable set for a while; restore() (or the end of the scope) puts back
// what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() { restore(); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void restore() {
        if (restored_) return;
        restored_ = true;
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false, restored_ = false;
};

class SdlBackend : public pc::Backend {
public:
    SdlBackend() : clock_(FrameClock::now()) {}

    // A program that tests for a key in every frame, or more often, costs no more than the
    // window's own polling at each retrace: input is taken once a frame.
    void pump() override {
        start();
        const uint64_t n = clock_.retraces_by(FrameClock::now());
        if (n != polled_frame_) poll_events(n);
        show_due_frame(n);
    }

    void wait_for_key() override {
        start();
        const auto& codes = pc::machine().keyboard.codes;
        for (;;) {
            const uint64_t n = clock_.retraces_by(FrameClock::now());
            poll_events(n);
            show_due_frame(n);
            if (!codes.empty()) return;
            int64_t now = FrameClock::now();
            int64_t ms = (next_wake(now) - now + 999'999) / 1'000'000;
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<int64_t>(ms, 1, 1000)))) handle(e);
        }
    }

    bool retrace_now() override {
        start();
        int64_t now = FrameClock::now();
        if (rise_owed_) {
            rise_owed_ = false;
            if (clock_.retraces_by(now) == owed_frame_) return true;
        }
        return clock_.retrace_at(now);
    }

    // Whether the program waits for the end of the blank it saw or for the next blank, what
    // it goes on to need is the next start of retrace: it sleeps there once. A wait for the
    // end is answered there with 0, the bit as it was the moment before, and the program's
    // next read in that frame finds the retrace begun, however long showing the frame took.
    // So a retrace wait wakes the process once a frame, not twice, and returns at the same
    // moment.
    bool next_retrace_transition(bool previous) override {
        start();
        int64_t now = FrameClock::now();
        if (previous) {
            if (!clock_.retrace_at(now)) return false;  // that blank has already ended
            prepare_frame();
            FrameClock::sleep_until(clock_.next_retrace_start_after(now));
        } else {
            if (!clock_.retrace_at(now)) prepare_frame();
            while (!clock_.retrace_at(now)) {
                FrameClock::sleep_until(clock_.next_transition_after(now));
                now = FrameClock::now();
            }
        }
        // Input and showing once a frame, at its start of retrace.
        const uint64_t n = clock_.retraces_by(FrameClock::now());
        poll_events(n);
        show_due_frame(n);
        unchanged_since_refresh_ = false;  // the program runs again
        if (previous) {
            rise_owed_ = true;
            owed_frame_ = frame_;
        }
        return !previous;
    }

    void shutdown() override {
        if (!started_) return;
        started_ = false;
        destroy_textures();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
    }

private:
    // What the window shows now.
    struct Shown {
        bool valid = false;
        bool graphics = false;
        uint32_t mode_gen = 0, dac_gen = 0, console_gen = 0;
        bool cursor = false;
    };

    // Rows top..bottom of the picture in memory, changed since the window last took them.
    struct Band {
        int top = 1 << 30, bottom = -1;
        bool empty() const { return bottom < top; }
        void add(int a, int b) {
            top = std::min(top, a);
            bottom = std::max(bottom, b);
        }
    };

    void start() {
        if (started_) return;
        // Ctrl+C and SIGTERM keep their usual meaning instead of becoming a window close.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The program takes only ASCII. For it the X input method of the C locale, whose
        // compose table still turns dead keys into ASCII, does all the user's UTF-8 one would,
        // and loads in a fraction of the time. The environment is the user's again before
        // anything else reads it.
        ScopedEnvironment c_locale("LC_ALL", "C");
        // The text glyphs (fontconfig, then the font's rasteriser) need no display: they are
        // drawn while SDL connects to it and the window opens.
        bool font_found = false;
        glyph_drawer_ = std::thread([this, &font_found] {
            std::string font;
            font_found = sdl::build_glyph_atlas(atlas_, font);
        });
        if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("cannot start the video");
        started_ = true;
        open_window();
        glyph_drawer_.join();
        c_locale.restore();
        if (!font_found) std::fprintf(stderr, "%s: no monospace font found, text will not show\n", kTitle);
        gfx_pixels_.assign(kGfxW * kGfxH, 0);
        text_pixels_.assign(kTextW * kTextH, 0);
        SDL_StartTextInput();
        SDL_ShowWindow(window_);
        frame_ = clock_.retraces_by(FrameClock::now());
        refresh_source();
        present();
    }

    [[noreturn]] void fail(const char* what) {
        if (glyph_drawer_.joinable()) glyph_drawer_.join();  // no exit under a running thread
        std::fprintf(stderr, "%s: %s: %s\n", kTitle, what, SDL_GetError());
        std::exit(1);
    }

    SDL_Window* create_window() {
        // 1280 x 960, or the largest multiple of 320 x 240 that fits the desktop.
        int scale = 4;
        SDL_Rect desk;
        if (SDL_GetDisplayUsableBounds(0, &desk) == 0)
            scale = std::clamp(std::min(desk.w / 320, desk.h / 240), 1, 4);
        SDL_Window* w =
            SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320 * scale, 240 * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
        if (!w) fail("cannot open the window");
        return w;
    }

    // The accelerated renderer, unless it is OpenGL drawn on the CPU: then SDL's software
    // renderer on a fresh window. A display that cannot have a GPU behind it (Xvfb, VNC, a
    // remote X server) goes to the software renderer at once, without starting an OpenGL
    // only to find it drawn on the CPU. A renderer named in SDL_RENDER_DRIVER is taken as it is.
    void open_window() {
        window_ = create_window();
        const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
        bool software =
            (wanted && SDL_strcasecmp(wanted, "software") == 0) || (!wanted && !sdl::gpu_possible(window_));
        if (wanted && !software) {
            renderer_ = SDL_CreateRenderer(window_, -1, 0);
        } else {
            if (!software) {
                renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
                software = !renderer_ || is_software_gl(renderer_);
                if (renderer_ && software) {
                    SDL_DestroyRenderer(renderer_);
                    SDL_DestroyWindow(window_);
                    window_ = create_window();
                }
            }
            if (software) {
                // The window's own X11 shared-memory framebuffer, not one drawn through GL.
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
                renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            }
        }
        if (!renderer_) fail("cannot draw in the window");
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer_, &info);
        // SDL's software renderer scales through a full-size middle image; our own one-pass
        // scaler costs a third of that. It also serves a renderer that cannot draw into
        // textures.
        cpu_path_ = (info.flags & SDL_RENDERER_SOFTWARE) || !(info.flags & SDL_RENDERER_TARGETTEXTURE);
        kept_backbuffer_ = info.flags & SDL_RENDERER_SOFTWARE;
        max_tex_w_ = info.max_texture_width > 0 ? info.max_texture_width : 16384;
        max_tex_h_ = info.max_texture_height > 0 ? info.max_texture_height : 16384;
        // 0xAARRGGBB pixels serve a window of 32-bit XRGB as they are, without a conversion.
        Uint32 window_format = SDL_GetWindowPixelFormat(window_);
        final_format_ =
            window_format == SDL_PIXELFORMAT_RGB888 ? window_format : Uint32(SDL_PIXELFORMAT_ARGB8888);
        create_source_textures();
        sdl::watch_window(window_);
    }

    SDL_Texture* source_texture(int w, int h) {
        SDL_Texture* t =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!t) fail("cannot make a texture");
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        return t;
    }

    void create_source_textures() {
        if (cpu_path_) return;
        gfx_tex_ = source_texture(kGfxW, kGfxH);
        text_tex_ = source_texture(kTextW, kTextH);
    }

    void destroy_textures() {
        for (SDL_Texture** t : {&inter_, &gfx_tex_, &text_tex_, &final_tex_}) {
            if (*t) SDL_DestroyTexture(*t);
            *t = nullptr;
        }
        composed_ = false;
    }

    // The renderer lost its textures: make them anew and show everything again.
    void reset_textures() {
        destroy_textures();
        create_source_textures();
        shown_.valid = false;
        refresh_source();
        present();
    }

    sdl::Geometry geometry() const {
        sdl::Geometry g;
        SDL_GetWindowSize(window_, &g.win_w, &g.win_h);
        if (SDL_GetRendererOutputSize(renderer_, &g.out_w, &g.out_h) != 0) {
            g.out_w = g.win_w;
            g.out_h = g.win_h;
        }
        if (g.win_w <= 0 || g.win_h <= 0 || g.out_w <= 0 || g.out_h <= 0) return sdl::Geometry{};
        return g;
    }

    // ---- input ----

    // SDL's pump costs more than the rest of an idle frame together. While nothing happens it
    // runs only when the window system has something for us, and twice a second for what
    // comes by other ways (signals, an input method's answers); after any event or
    // presentation it runs every frame for half a second.
    static constexpr uint64_t kBusyFrames = 35;
    static constexpr uint64_t kQuietPumpFrames = 35;

    bool pump_due(uint64_t frame) const {
        if (frame - busy_frame_ < kBusyFrames || frame - pumped_frame_ >= kQuietPumpFrames) return true;
        return sdl::input_may_be_waiting();
    }

    // One pump of the window system for all waiting events, when due, in the frame after
    // `retraces` retraces began.
    void poll_events(uint64_t retraces) {
        polled_frame_ = retraces;
        if (!pump_due(polled_frame_)) return;  // then nothing new is queued either
        SDL_PumpEvents();
        pumped_frame_ = polled_frame_;
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        if (sdl::window_lost()) window_gone();
        if (recompose_) present();
    }

    void handle(const SDL_Event& e) {
        busy_frame_ = polled_frame_;
        pc::Machine& m = pc::machine();
        switch (e.type) {
            case SDL_QUIT: std::exit(0);
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: std::exit(0);
                    case SDL_WINDOWEVENT_LEAVE: set_pointer_hidden(false); break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED: recompose_ = true; break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                if (sdl::is_fullscreen_toggle(e.key.keysym)) {
                    if (!e.key.repeat) toggle_fullscreen();
                } else {
                    key_buffer_.clear();
                    sdl::key_codes(e.key.keysym, key_buffer_);
                    for (int c : key_buffer_) m.keyboard.push(c);
                }
                break;
            case SDL_TEXTINPUT:
                key_buffer_.clear();
                sdl::text_codes(e.text.text, key_buffer_);
                for (int c : key_buffer_) m.keyboard.push(c);
                break;
            case SDL_MOUSEMOTION: mouse_at(e.motion.x, e.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
                mouse_at(e.button.x, e.button.y);
                m.mouse.press(sdl::button_bit(e.button.button));
                break;
            case SDL_MOUSEBUTTONUP:
                mouse_at(e.button.x, e.button.y);
                m.mouse.release(sdl::button_bit(e.button.button));
                break;
            case SDL_RENDER_TARGETS_RESET:
                inter_stale_ = true;
                recompose_ = true;
                break;
            case SDL_RENDER_DEVICE_RESET: reset_textures(); break;
            case SDL_SYSWMEVENT:
                if (sdl::window_destroyed(e)) window_gone();
                break;
            default: break;
        }
    }

    // Closed from outside: tearing SDL down would only make requests on the window that
    // the X server refuses.
    [[noreturn]] void window_gone() {
        started_ = false;
        std::exit(0);
    }

    void mouse_at(int wx, int wy) {
        sdl::Geometry g = geometry();
        sdl::DriverPoint p = sdl::driver_point(g, wx, wy);
        pc::machine().mouse.move(p.x, p.y);
        set_pointer_hidden(pc::machine().vga.graphics && sdl::over_picture(g, wx, wy));
    }

    // In graphics mode the program draws its own pointer over the picture.
    void set_pointer_hidden(bool hidden) {
        if (hidden == pointer_hidden_) return;
        pointer_hidden_ = hidden;
        SDL_ShowCursor(hidden ? SDL_DISABLE : SDL_ENABLE);
    }

    void update_pointer() {
        int wx, wy;
        SDL_GetMouseState(&wx, &wy);
        bool inside = SDL_GetMouseFocus() == window_;
        set_pointer_hidden(inside && pc::machine().vga.graphics && sdl::over_picture(geometry(), wx, wy));
    }

    void toggle_fullscreen() {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        recompose_ = true;
    }

    // ---- presentation ----

    // When the program waits for a key nothing changes but the cursor's blink: wake at the
    // next retrace only when something is waiting to be shown.
    int64_t next_wake(int64_t now) const {
        if (pending()) return clock_.retrace_start(frame_);
        const pc::Machine& m = pc::machine();
        if (!m.vga.graphics && m.console.cursor_shape != _NOCURSOR) {
            uint64_t flip = (frame_ / kBlinkFrames + 1) * kBlinkFrames;
            return clock_.retrace_start(flip - 1);
        }
        return now + FrameClock::kSecond;
    }

    // Whether the machine holds something the window does not show yet (the blink aside).
    bool pending() const {
        const pc::Machine& m = pc::machine();
        if (!shown_.valid || shown_.graphics != m.vga.graphics || shown_.mode_gen != m.vga.mode_generation)
            return true;
        if (m.vga.graphics)
            return shown_.dac_gen != m.vga.dac_generation ||
                   (!m.vga.changes.none() &&
                    std::memcmp(shadow_.data(), m.vga.memory.data(), shadow_.size()) != 0);
        return shown_.console_gen != m.console.generation;
    }

    // At each start of retrace, show what changed since the last showing.
    struct Refreshed {
        bool changed = false, mode_switched = false;
        void add(Refreshed r) {
            changed = changed || r.changed;
            mode_switched = mode_switched || r.mode_switched;
        }
    };

    Refreshed refresh() {
        bool was_graphics = shown_.graphics;
        bool changed = refresh_source();
        return {changed, shown_.graphics != was_graphics};
    }

    // Just before the program sleeps to the retrace, what it drew is still in the cache and
    // comparing display memory costs least; nothing can change it until the wake. (Text mode
    // waits: its cursor blinks by the frame shown.)
    void prepare_frame() {
        if (!pc::machine().vga.graphics) return;
        unshown_.add(refresh());
        unchanged_since_refresh_ = true;
    }

    // What changed, shown once in the frame after `n` retraces began.
    void show_due_frame(uint64_t n) {
        if (n == frame_) return;
        frame_ = n;
        Refreshed r = unshown_;
        if (!unchanged_since_refresh_) r.add(refresh());
        unshown_ = Refreshed{};
        unchanged_since_refresh_ = false;
        if (r.changed) {
            if (r.mode_switched) update_pointer();
            present();
        }
    }

    // Bring the picture in memory up to date with the machine, noting the rows that
    // changed; true when any did.
    bool refresh_source() { return pc::machine().vga.graphics ? refresh_graphics() : refresh_text(); }

    bool refresh_graphics() {
        pc::Vga& vga = pc::machine().vga;
        const uint8_t* mem = vga.memory.data();
        const pc::Vga::Changes changes = vga.take_changes();
        bool all = !shown_.valid || !shown_.graphics || shown_.mode_gen != vga.mode_generation ||
                   shown_.dac_gen != vga.dac_generation;
        if (all) {
            for (int i = 0; i < 256; ++i) lut_[i] = vga.argb(static_cast<uint8_t>(i));
            sdl::convert_all(mem, lut_.data(), shadow_.data(), gfx_pixels_.data(), kGfxW, kGfxH);
            shown_ = Shown{true, true, vga.mode_generation, vga.dac_generation, 0, false};
            dirty_ = Band{0, kGfxH - 1};
            return true;
        }
        // Only the spans of rows that differ from the shadow copy go through the DAC, looked
        // for where display memory may have changed.
        if (changes.none()) return false;
        const int first = changes.anywhere ? 0 : changes.top;
        const int last = changes.anywhere ? kGfxH - 1 : changes.bottom;
        const size_t at = static_cast<size_t>(first) * kGfxW;
        int top, bottom;
        if (!sdl::convert_changes(mem + at, lut_.data(), shadow_.data() + at, gfx_pixels_.data() + at, kGfxW,
                                  last - first + 1, &top, &bottom))
            return false;
        dirty_.add(first + top, first + bottom);
        return true;
    }

    bool refresh_text() {
        const pc::Machine& m = pc::machine();
        const pc::TextConsole& con = m.console;
        bool in_cell = con.x >= 1 && con.x <= pc::kTextCols && con.y >= 1 && con.y <= pc::kTextRows;
        bool cursor = con.cursor_shape != _NOCURSOR && in_cell && (frame_ / kBlinkFrames) % 2 == 0;
        bool all = !shown_.valid || shown_.graphics || shown_.mode_gen != m.vga.mode_generation;
        if (!all && shown_.console_gen == con.generation && shown_.cursor == cursor) return false;
        const auto& colours = text_colours();
        bool changed = all;
        std::array<uint32_t, kTextW * sdl::kCellH> block;
        for (int row = 0; row < pc::kTextRows; ++row) {
            for (int col = 0; col < pc::kTextCols; ++col) {
                const pc::Cell& cell = con.cells[row][col];
                uint32_t fg = colours[cell.attr & 15], bg = colours[cell.attr >> 4 & 15];
                const auto& glyph = atlas_[static_cast<uint8_t>(cell.ch)];
                for (int gy = 0; gy < sdl::kCellH; ++gy) {
                    uint32_t* out = block.data() + gy * kTextW + col * sdl::kCellW;
                    for (int gx = 0; gx < sdl::kCellW; ++gx) out[gx] = (glyph[gy] & (0x80 >> gx)) ? fg : bg;
                }
            }
            if (cursor && row == con.y - 1) {
                uint32_t fg = colours[con.cells[row][con.x - 1].attr & 15];
                bool solid = con.cursor_shape == _SOLIDCURSOR;
                for (int gy = solid ? 0 : kCursorTop; gy <= (solid ? sdl::kCellH - 1 : kCursorBottom); ++gy) {
                    uint32_t* out = block.data() + gy * kTextW + (con.x - 1) * sdl::kCellW;
                    std::fill(out, out + sdl::kCellW, fg);
                }
            }
            uint32_t* at = text_pixels_.data() + row * sdl::kCellH * kTextW;
            if (all || std::memcmp(at, block.data(), sizeof block) != 0) {
                std::memcpy(at, block.data(), sizeof block);
                dirty_.add(row * sdl::kCellH, row * sdl::kCellH + sdl::kCellH - 1);
                changed = true;
            }
        }
        shown_ = Shown{true, false, m.vga.mode_generation, 0, con.generation, cursor};
        if (all) dirty_ = Band{0, kTextH - 1};
        return changed;
    }

    // The source scaled up by whole factors (nearest), at least as large as the picture, so
    // that the renderer's linear scale to the picture's size stays crisp.
    SDL_Texture* prescaled(SDL_Texture* src, int sw, int sh, int w, int h) {
        int kx = std::clamp((w + sw - 1) / sw, 1, std::max(1, max_tex_w_ / sw));
        int ky = std::clamp((h + sh - 1) / sh, 1, std::max(1, max_tex_h_ / sh));
        if (!inter_ || inter_w_ != sw * kx || inter_h_ != sh * ky) {
            if (inter_) SDL_DestroyTexture(inter_);
            inter_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, sw * kx,
                                       sh * ky);
            if (!inter_) return src;
            inter_w_ = sw * kx;
            inter_h_ = sh * ky;
            SDL_SetTextureScaleMode(inter_, SDL_ScaleModeLinear);
            SDL_SetTextureBlendMode(inter_, SDL_BLENDMODE_NONE);
            inter_stale_ = true;
        }
        if (inter_stale_) {
            SDL_SetRenderTarget(renderer_, inter_);
            SDL_RenderCopy(renderer_, src, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            inter_stale_ = false;
        }
        return inter_;
    }

    // On the GPU: the source texture, its whole-factor enlargement, and a linear scale.
    SDL_Texture* gpu_picture(const sdl::Rect& r) {
        bool graphics = shown_.graphics;
        SDL_Texture* src = graphics ? gfx_tex_ : text_tex_;
        int sw = graphics ? kGfxW : kTextW, sh = graphics ? kGfxH : kTextH;
        const uint32_t* pixels = graphics ? gfx_pixels_.data() : text_pixels_.data();
        if (!dirty_.empty()) {
            SDL_Rect band{0, dirty_.top, sw, dirty_.bottom - dirty_.top + 1};
            SDL_UpdateTexture(src, &band, pixels + dirty_.top * sw, sw * 4);
            inter_stale_ = true;
        }
        return prescaled(src, sw, sh, r.w, r.h);
    }

    // On the CPU the same scale is done in one pass, straight into a texture of the picture's
    // size, redoing only the rows that changed; *changed is set to those rows.
    SDL_Texture* cpu_picture(const sdl::Rect& r, SDL_Rect* changed) {
        *changed = SDL_Rect{0, 0, r.w, 0};
        bool graphics = shown_.graphics;
        int sw = graphics ? kGfxW : kTextW, sh = graphics ? kGfxH : kTextH;
        const uint32_t* pixels = graphics ? gfx_pixels_.data() : text_pixels_.data();
        scaler_.configure(sw, sh, r.w, r.h);
        if (!final_tex_ || final_w_ != r.w || final_h_ != r.h) {
            if (final_tex_) SDL_DestroyTexture(final_tex_);
            final_tex_ = SDL_CreateTexture(renderer_, final_format_, SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
            if (!final_tex_) return nullptr;
            final_w_ = r.w;
            final_h_ = r.h;
            SDL_SetTextureBlendMode(final_tex_, SDL_BLENDMODE_NONE);
            scaler_.invalidate();
        }
        int first, last;
        if (scaler_.changed_rows(dirty_.top, dirty_.bottom, &first, &last)) {
            // Every pixel of the locked rows is written, as a streaming texture asks.
            SDL_Rect band{0, first, r.w, last - first + 1};
            void* at;
            int pitch;
            if (SDL_LockTexture(final_tex_, &band, &at, &pitch) != 0) {
                scaler_.invalidate();
                return final_tex_;
            }
            scaler_.scale(pixels, dirty_.top, dirty_.bottom, static_cast<uint32_t*>(at), pitch / 4);
            SDL_UnlockTexture(final_tex_);
            *changed = band;
        }
        return final_tex_;
    }

    // The software renderer draws into the window's own framebuffer, which keeps the last
    // picture: there only the changed rows are copied and sent. Elsewhere (a GPU's back
    // buffer holds nothing certain after a present) the whole picture is drawn each time.
    void present() {
        busy_frame_ = frame_;  // a presentation's round trip can leave events read but not queued
        bool whole = recompose_ || !kept_backbuffer_ || !composed_;
        recompose_ = false;
        if (!renderer_ || !shown_.valid) return;
        sdl::Geometry g = geometry();
        sdl::Rect r = sdl::picture_rect(g.out_w, g.out_h);
        if (r.w <= 0 || r.h <= 0) return;  // minimised: the changes wait
        SDL_Rect changed{};
        SDL_Texture* picture = cpu_path_ ? cpu_picture(r, &changed) : gpu_picture(r);
        dirty_ = Band{};
        const std::array<int, 6> key{r.x, r.y, r.w, r.h, g.out_w, g.out_h};
        whole = whole || composed_rect_ != key;
        if (!whole) {
            if (!picture || changed.h <= 0) return;
            SDL_Rect dst{r.x, r.y + changed.y, r.w, changed.h};
            SDL_RenderCopy(renderer_, picture, &changed, &dst);
            SDL_RenderPresent(renderer_);
            return;
        }
        // The bars; in the window's own framebuffer a picture that fills it needs none.
        if (!kept_backbuffer_ || r.w < g.out_w || r.h < g.out_h) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        SDL_Rect dst{r.x, r.y, r.w, r.h};
        if (picture) SDL_RenderCopy(renderer_, picture, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        composed_ = picture != nullptr;
        composed_rect_ = key;
    }

    FrameClock clock_;
    bool started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    int max_tex_w_ = 0, max_tex_h_ = 0;
    SDL_Texture* gfx_tex_ = nullptr;
    SDL_Texture* text_tex_ = nullptr;
    SDL_Texture* inter_ = nullptr;
    int inter_w_ = 0, inter_h_ = 0;
    bool inter_stale_ = true;
    bool cpu_path_ = false;
    Uint32 final_format_ = SDL_PIXELFORMAT_ARGB8888;
    SDL_Texture* final_tex_ = nullptr;
    int final_w_ = 0, final_h_ = 0;
    bool kept_backbuffer_ = false;        // the window keeps what the last present showed
    bool composed_ = false;               // ... and that was the whole picture, placed as composed_rect_
    std::array<int, 6> composed_rect_{};  // picture x, y, w, h and the output's w, h
    sdl::CrispScaler scaler_;
    Band dirty_;
    bool recompose_ = false;
    bool pointer_hidden_ = false;
    uint64_t frame_ = 0;                    // retraces begun by the last showing
    uint64_t polled_frame_ = ~uint64_t{0};  // ... and by the last taking of input
    uint64_t pumped_frame_ = 0;             // ... by the last run of SDL's pump
    uint64_t busy_frame_ = 0;               // ... by the last event or presentation
    Refreshed unshown_;                     // changes found but not shown yet
    bool unchanged_since_refresh_ = false;  // ... and the machine is as that search left it
    bool rise_owed_ = false;  // the next status read in frame owed_frame_ sees the retrace begun
    uint64_t owed_frame_ = 0;
    Shown shown_;
    std::array<uint8_t, kGfxW * kGfxH> shadow_{};
    std::array<uint32_t, 256> lut_{};
    std::vector<uint32_t> gfx_pixels_, text_pixels_;
    sdl::GlyphAtlas atlas_{};
    std::thread glyph_drawer_;  // draws atlas_ while the window opens
    std::vector<int> key_buffer_;
};

SdlBackend* the_backend = nullptr;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// libdbus, which SDL starts for input methods, keeps its buffers until dbus_shutdown(), a
// call for debugging that SDL leaves to the program and nothing here needs.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

pc::Backend& pc::backend() {
    if (!the_backend) {
        the_backend = new SdlBackend;
        std::atexit([] { the_backend->shutdown(); });
    }
    return *the_backend;
}
