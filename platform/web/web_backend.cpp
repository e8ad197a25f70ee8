// The machine in a browser page: the picture on a canvas, the 70 Hz retrace in real time, and
// keys and pointer from the page. The program's blocking waits (the retrace, a key) yield to the
// browser until the moment they end; the page's script (page.js) feeds input in meanwhile.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../pc.h"
#include "../sdl/frame_clock.h"
#include "../sdl/present_convert.h"

// The page's side (web_library.js).
extern "C" {
// Sleep up to `ms` milliseconds, yielding to the browser; with `wake_on_input` the page's next
// key or button ends it early.
void web_wait(int ms, int wake_on_input);
// Rows top..bottom of a `w` x `h` RGBA picture changed; `graphics` tells the mode.
void web_show(const uint32_t* pixels, int w, int h, int top, int bottom, int graphics);
}

namespace {

using sdl::FrameClock;

constexpr int kGfxW = pc::kScreenW, kGfxH = pc::kScreenH;
constexpr int kCellW = 8, kCellH = 16;
constexpr int kTextW = pc::kTextCols * kCellW, kTextH = pc::kTextRows * kCellH;
constexpr uint64_t kBlinkFrames = 16;               // the cursor is on 16 frames, then off 16
constexpr int kCursorTop = 13, kCursorBottom = 14;  // the underline's rows within the cell

// One byte a cell row, bit 7 the leftmost pixel, like a VGA character generator. The page draws
// them from its monospace font before the program starts.
std::array<std::array<uint8_t, kCellH>, 256> glyphs{};

// A colour index's RGBA bytes as the canvas takes them (red first in memory).
uint32_t rgba(const pc::Vga& vga, uint8_t index) {
    uint32_t argb = vga.argb(index);
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

const std::array<uint32_t, 16>& text_colours() {
    static const std::array<uint32_t, 16> colours = [] {
        static pc::Vga vga;
        vga.load_default_palette();
        std::array<uint32_t, 16> c{};
        for (int i = 0; i < 16; ++i) c[i] = rgba(vga, static_cast<uint8_t>(i));
        return c;
    }();
    return colours;
}

class WebBackend : public pc::Backend {
public:
    WebBackend() : clock_(FrameClock::now()) {}

    void pump() override { show_due_frame(clock_.retraces_by(FrameClock::now())); }

    void wait_for_key() override {
        const auto& codes = pc::machine().keyboard.codes;
        for (;;) {
            int64_t now = FrameClock::now();
            show_due_frame(clock_.retraces_by(now));
            if (!codes.empty()) return;
            int64_t until = next_wake(now);
            web_wait(static_cast<int>(std::clamp<int64_t>((until - now + 999'999) / 1'000'000, 1, 1000)), 1);
        }
    }

    bool retrace_now() override {
        int64_t now = FrameClock::now();
        if (rise_owed_) {
            rise_owed_ = false;
            if (clock_.retraces_by(now) == owed_frame_) return true;
        }
        return clock_.retrace_at(now);
    }

    // As in the window: a wait for the end of the blank sleeps on to the next start of retrace
    // and answers 0 there, and the next read in that frame finds the retrace begun, so a
    // retrace wait yields to the browser once a frame.
    bool next_retrace_transition(bool previous) override {
        int64_t now = FrameClock::now();
        if (previous) {
            if (!clock_.retrace_at(now)) return false;
            sleep_until(clock_.next_retrace_start_after(now));
        } else {
            while (!clock_.retrace_at(now)) {
                sleep_until(clock_.next_transition_after(now));
                now = FrameClock::now();
            }
        }
        const uint64_t n = clock_.retraces_by(FrameClock::now());
        show_due_frame(n);
        if (previous) {
            rise_owed_ = true;
            owed_frame_ = frame_;
        }
        return !previous;
    }

    uint64_t frames() const { return clock_.retraces_by(FrameClock::now()); }

private:
    static void sleep_until(int64_t when) {
        for (int64_t now = FrameClock::now(); now < when; now = FrameClock::now())
            web_wait(static_cast<int>((when - now + 999'999) / 1'000'000), 0);
    }

    // A key wait wakes for input, at the next retrace when something waits to be shown, and
    // otherwise only when the cursor's blink turns.
    int64_t next_wake(int64_t now) const {
        const pc::Machine& m = pc::machine();
        if (pending()) return clock_.retrace_start(frame_);
        if (!m.vga.graphics && m.console.cursor_shape != _NOCURSOR) {
            uint64_t flip = (frame_ / kBlinkFrames + 1) * kBlinkFrames;
            return clock_.retrace_start(flip - 1);
        }
        return now + FrameClock::kSecond;
    }

    // Whether the machine holds something the page does not show yet (the blink aside).
    bool pending() const {
        const pc::Machine& m = pc::machine();
        if (!shown_valid_ || shown_graphics_ != m.vga.graphics || mode_gen_ != m.vga.mode_generation)
            return true;
        if (m.vga.graphics)
            return dac_gen_ != m.vga.dac_generation ||
                   (!m.vga.changes.none() &&
                    std::memcmp(shadow_.data(), m.vga.memory.data(), shadow_.size()) != 0);
        return console_gen_ != m.console.generation;
    }

    // What changed, shown once in the frame after `n` retraces began.
    void show_due_frame(uint64_t n) {
        if (n == frame_ && shown_valid_) return;
        frame_ = n;
        int top, bottom;
        if (pc::machine().vga.graphics ? refresh_graphics(&top, &bottom) : refresh_text(&top, &bottom)) {
            bool graphics = shown_graphics_;
            web_show(graphics ? gfx_pixels_.data() : text_pixels_.data(), graphics ? kGfxW : kTextW,
                     graphics ? kGfxH : kTextH, top, bottom, graphics);
        }
    }

    bool refresh_graphics(int* top, int* bottom) {
        pc::Vga& vga = pc::machine().vga;
        const uint8_t* mem = vga.memory.data();
        const pc::Vga::Changes changes = vga.take_changes();
        if (!shown_valid_ || !shown_graphics_ || mode_gen_ != vga.mode_generation ||
            dac_gen_ != vga.dac_generation) {
            for (int i = 0; i < 256; ++i) lut_[i] = rgba(vga, static_cast<uint8_t>(i));
            sdl::convert_all(mem, lut_.data(), shadow_.data(), gfx_pixels_.data(), kGfxW, kGfxH);
            shown_valid_ = shown_graphics_ = true;
            mode_gen_ = vga.mode_generation;
            dac_gen_ = vga.dac_generation;
            *top = 0;
            *bottom = kGfxH - 1;
            return true;
        }
        if (changes.none()) return false;
        const int first = changes.anywhere ? 0 : changes.top;
        const int last = changes.anywhere ? kGfxH - 1 : changes.bottom;
        const size_t at = static_cast<size_t>(first) * kGfxW;
        if (!sdl::convert_changes(mem + at, lut_.data(), shadow_.data() + at, gfx_pixels_.data() + at, kGfxW,
                                  last - first + 1, top, bottom))
            return false;
        *top += first;
        *bottom += first;
        return true;
    }

    bool refresh_text(int* top, int* bottom) {
        const pc::Machine& m = pc::machine();
        const pc::TextConsole& con = m.console;
        bool in_cell = con.x >= 1 && con.x <= pc::kTextCols && con.y >= 1 && con.y <= pc::kTextRows;
        bool cursor = con.cursor_shape != _NOCURSOR && in_cell && (frame_ / kBlinkFrames) % 2 == 0;
        bool all = !shown_valid_ || shown_graphics_ || mode_gen_ != m.vga.mode_generation;
        if (!all && console_gen_ == con.generation && cursor_ == cursor) return false;
        const auto& colours = text_colours();
        *top = kTextH;
        *bottom = -1;
        std::array<uint32_t, kTextW * kCellH> block;
        for (int row = 0; row < pc::kTextRows; ++row) {
            for (int col = 0; col < pc::kTextCols; ++col) {
                const pc::Cell& cell = con.cells[row][col];
                uint32_t fg = colours[cell.attr & 15], bg = colours[cell.attr >> 4 & 15];
                const auto& glyph = glyphs[static_cast<uint8_t>(cell.ch)];
                for (int gy = 0; gy < kCellH; ++gy) {
                    uint32_t* out = block.data() + gy * kTextW + col * kCellW;
                    for (int gx = 0; gx < kCellW; ++gx) out[gx] = (glyph[gy] & (0x80 >> gx)) ? fg : bg;
                }
            }
            if (cursor && row == con.y - 1) {
                uint32_t fg = colours[con.cells[row][con.x - 1].attr & 15];
                bool solid = con.cursor_shape == _SOLIDCURSOR;
                for (int gy = solid ? 0 : kCursorTop; gy <= (solid ? kCellH - 1 : kCursorBottom); ++gy) {
                    uint32_t* out = block.data() + gy * kTextW + (con.x - 1) * kCellW;
                    std::fill(out, out + kCellW, fg);
                }
            }
            uint32_t* at = text_pixels_.data() + row * kCellH * kTextW;
            if (all || std::memcmp(at, block.data(), sizeof block) != 0) {
                std::memcpy(at, block.data(), sizeof block);
                *top = std::min(*top, row * kCellH);
                *bottom = row * kCellH + kCellH - 1;
            }
        }
        shown_valid_ = true;
        shown_graphics_ = false;
        mode_gen_ = m.vga.mode_generation;
        console_gen_ = con.generation;
        cursor_ = cursor;
        return *bottom >= *top;
    }

    FrameClock clock_;
    uint64_t frame_ = 0;  // retraces begun by the last showing
    bool rise_owed_ = false;
    uint64_t owed_frame_ = 0;
    bool shown_valid_ = false, shown_graphics_ = false, cursor_ = false;
    uint32_t mode_gen_ = 0, dac_gen_ = 0, console_gen_ = 0;
    std::array<uint8_t, kGfxW * kGfxH> shadow_{};
    std::array<uint32_t, 256> lut_{};
    std::vector<uint32_t> gfx_pixels_ = std::vector<uint32_t>(kGfxW * kGfxH);
    std::vector<uint32_t> text_pixels_ = std::vector<uint32_t>(kTextW * kTextH);
};

WebBackend& the_backend() {
    static WebBackend b;
    return b;
}

}  // namespace

pc::Backend& pc::backend() { return the_backend(); }

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE uint8_t* web_glyphs() { return glyphs[0].data(); }

EMSCRIPTEN_KEEPALIVE void web_key(int code) { pc::machine().keyboard.push(code); }

// The pointer at (x, y) in driver units; buttons pressed and released since the last call.
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int pressed, int released) {
    pc::MouseDriver& mouse = pc::machine().mouse;
    mouse.move(x, y);
    if (released) mouse.release(static_cast<uint16_t>(released & 7));
    if (pressed) mouse.press(static_cast<uint16_t>(pressed & 7));
}

// For the page's tests: frames begun so far, key codes not yet read, the console's text.
EMSCRIPTEN_KEEPALIVE double web_frames() { return static_cast<double>(the_backend().frames()); }

EMSCRIPTEN_KEEPALIVE int web_keys_waiting() { return static_cast<int>(pc::machine().keyboard.codes.size()); }

EMSCRIPTEN_KEEPALIVE const char* web_console_text() {
    static std::string text;
    text.clear();
    for (int row = 1; row <= pc::kTextRows; ++row) text += pc::machine().console.row_text(row) + "\n";
    return text.c_str();
}

}  // extern "C"
