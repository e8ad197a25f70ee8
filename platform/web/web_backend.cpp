// The machine in a browser page: the picture on a canvas, the 70 Hz retrace in real time, and
// keys and pointer from the page. The program's blocking waits (the retrace, a key) yield to the
// browser until the moment they end; the page's script (page.js) feeds input in meanwhile.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/level_backups.h"
#include "platform/level_picker.h"
#include "platform/machine.h"
#include "platform/pacing/frame_policy.h"
#include "platform/pacing/retrace_pacer.h"
#include "platform/present/crisp_scaler.h"
#include "platform/present/geometry.h"
#include "platform/present/picture.h"
#include "platform/session/replay_pace.h"
#include "platform/session/session.h"
#include "platform/work_keeper.h"

// The page's side (web_library.js).
extern "C" {
// Sleep up to `ms` milliseconds, yielding to the browser; with `wake_on_input` the page's next
// key or button ends it early.
void web_wait(int ms, int wake_on_input);
// The picture scaled for the canvas, `w` x `h` RGBA pixels whose top left goes at (x, y) of the
// canvas, changed within the rectangle (dx, dy, dw, dh) of it; `graphics` tells the mode.
void web_show(const uint32_t* pixels, int w, int h, int x, int y, int dx, int dy, int dw, int dh,
              int graphics);
// The page's title is now `title`.
void web_title_changed(const char* title);
void web_notice(const char* title, const char* text);
// Asks the designer a shell question (its name, as question_name() gives it) about `about`
// and sleeps until the page has the answer: its number as pc::Answer numbers them, or -1.
int web_ask(const char* question, const char* about);
}

namespace {

using pacing::FrameClock;

int wait_ms(int64_t from, int64_t until) { return static_cast<int>((until - from + 999'999) / 1'000'000); }

// The program's time between its sleeps (for measurements): runs and their ns.
struct Work {
    uint64_t runs = 0;
    int64_t ns = 0;
    int64_t woke = -1;
} work;

// web_wait, counting the time the program ran since it last woke.
void page_wait(int ms, int wake_on_input) {
    if (work.woke >= 0) {
        ++work.runs;
        work.ns += FrameClock::now() - work.woke;
    }
    web_wait(ms, wake_on_input);
    work.woke = FrameClock::now();
}

class WebBackend final : public pc::Backend, private pacing::RetracePacer::Frames {
public:
    WebBackend() : pacer_(clock_, *this) {}

    uint64_t frames() { return pacer_.retraces_now(); }

    // A key, a pointer move or a button from the page.
    void input_came() { busy_frame_ = pacer_.retraces_now(); }

    void pump() override { at_retrace(pacer_.retraces_now()); }

    void wait_for_key() override {
        pc::session::replay_stalled();
        const auto& codes = pc::machine().keyboard.codes;
        for (;;) {
            at_retrace(pacer_.retraces_now());
            if (!codes.empty()) return;
            int64_t now = clock_.now();
            int64_t until =
                pacing::key_wait_wake(frame_state(), picture_.pending(pc::machine()), pacer_.timing(), now);
            page_wait(std::clamp(wait_ms(now, until), 1, 1000), 1);
        }
    }

    // A replay's retrace is its own: the real one would start frames outside its pace.
    bool retrace_now() override {
        if (pc::session::replaying()) return replay_bit_;
        return pacer_.retrace_now();
    }

    // Without the focus the machine stands still, as in the window: no frame passes (so
    // nothing scrolls) until the page has the keyboard again.
    bool next_retrace_transition(bool previous) override {
        while (!focused_) page_wait(1000, 1);
        if (pc::session::replaying() && (previous || replay_frame())) return replay_bit_ = !previous;
        return pacer_.next_transition(previous);
    }

    bool records_sessions() const override { return true; }

    // A key from the page during a replay: the replay's own (pause, a frame, speed, take over).
    void replay_key(int code) { pc::session::replay_pace().key(code, clock_.now()); }

    // On the page's notice line, which stays until the designer closes it; the program goes on.
    void notice(const std::string& title, const std::string& text) override {
        web_notice(title.c_str(), text.c_str());
    }

    pc::Answer ask(pc::Question question, const std::string& about, pc::Answer otherwise) override {
        const int a = web_ask(pc::question_name(question), about.c_str());
        input_came();
        return a >= 0 && a <= static_cast<int>(pc::Answer::discard) ? static_cast<pc::Answer>(a) : otherwise;
    }

    void set_focus(bool focused) {
        focused_ = focused;
        if (focused) input_came();
    }

private:
    // A replay's frames come at the replay's pace, shown at most once a retrace; the page gets
    // its turn at least every few milliseconds, however fast the replay runs. False when the
    // designer took over meanwhile.
    bool replay_frame() {
        pc::session::ReplayPace& pace = pc::session::replay_pace();
        pc::session::replay_check_end();
        while (pc::session::replaying()) {
            at_retrace(pacer_.retraces_now());
            const int64_t now = clock_.now();
            if (now - yielded_ > kReplayTurnNs) {
                page_wait(0, 0);
                yielded_ = clock_.now();
                if (!pc::session::replaying()) break;
            }
            if (pace.due(clock_.now())) break;
            const int64_t ms = std::clamp<int64_t>(pace.wait_ns(clock_.now()) / 1'000'000, 1, 100);
            page_wait(static_cast<int>(ms), 1);
            yielded_ = clock_.now();
        }
        return pc::session::replaying();
    }
    static constexpr int64_t kReplayTurnNs = 20'000'000;

    // The pacer's time, with sleeps that yield to the browser.
    class PageClock final : public pacing::Clock {
    public:
        int64_t now() override { return FrameClock::now(); }
        void sleep_until(int64_t when) override {
            for (int64_t t = now(); t < when; t = now()) page_wait(wait_ms(t, when), 0);
        }
    };

    // Quiet as in the window (pacing::quiet): the program then sleeps until input comes, a
    // second at most. A browser's timer 70 times a second alone costs more than the program's
    // unchanged frames.
    bool quiet() override {
        return pacing::quiet(frame_state(), [this] { return picture_.pending(pc::machine()); });
    }

    pacing::FrameState frame_state() const {
        return {shown_frame_, busy_frame_, pacing::cursor_blinks(pc::machine())};
    }

    void wait_for_input(int64_t until) override {
        const int64_t t = clock_.now();
        if (until > t) page_wait(wait_ms(t, until), 1);
    }

    void before_sleep() override {}

    // What changed, shown once in the frame after `retraces` retraces began.
    void at_retrace(uint64_t retraces) override {
        if (pc::session::replaying()) {
            if (retraces != shown_frame_) {
                const std::string title =
                    pc::session::replay_pace().title(pc::session::frame(), pc::session::replay_length());
                if (title != replay_title_) web_title_changed(title.c_str());
                replay_title_ = title;
                title_generation_ = pc::window_title_generation() - 1;  // the program's title again after
            }
        } else if (pc::window_title_generation() != title_generation_) {
            title_generation_ = pc::window_title_generation();
            web_title_changed(pc::window_title().c_str());
        }
        if (retraces == shown_frame_ && picture_.valid()) return;
        shown_frame_ = retraces;
        if (!picture_.refresh(pc::machine(), retraces)) return;
        busy_frame_ = retraces;
        show(picture_.take_changes());
    }

public:
    // The canvas is `w` x `h` pixels: the picture goes into its centred 4:3 rectangle, drawn
    // anew at once.
    void set_canvas(int w, int h) {
        rect_ = present::picture_rect(std::max(w, 0), std::max(h, 0));
        out_.assign(static_cast<size_t>(rect_.w) * rect_.h, 0);
        scaled_w_ = scaled_h_ = 0;
        if (picture_.valid()) show(present::Region::all(picture_.width(), picture_.height()));
    }

    const present::Picture& picture() const { return picture_; }

private:
    // The picture's `changed` pixels scaled the window's way (whole factors, then linearly)
    // into the canvas's rectangle, and only the output they touch handed to the page, red
    // first in memory as a canvas takes it.
    void show(present::Region changed) {
        if (rect_.w <= 0 || rect_.h <= 0) return;
        if (scaled_w_ != picture_.width() || scaled_h_ != picture_.height()) {
            scaled_w_ = picture_.width();
            scaled_h_ = picture_.height();
            scaler_.configure(scaled_w_, scaled_h_, rect_.w, rect_.h);
            changed = present::Region::all(scaled_w_, scaled_h_);
        }
        const present::Region out = scaler_.output_changes(changed);
        if (out.empty()) return;
        scaler_.scale(picture_.pixels(), changed,
                      out_.data() + static_cast<size_t>(out.top) * rect_.w + out.left, rect_.w);
        for (int y = out.top; y <= out.bottom; ++y) {
            uint32_t* row = out_.data() + static_cast<size_t>(y) * rect_.w;
            for (int x = out.left; x <= out.right; ++x) {
                const uint32_t c = row[x];
                row[x] = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
            }
        }
        web_show(out_.data(), rect_.w, rect_.h, rect_.x, rect_.y, out.left, out.top, out.width(),
                 out.height(), picture_.graphics());
    }

    PageClock clock_;
    pacing::RetracePacer pacer_;
    uint32_t title_generation_ = 0;  // of the title the page shows
    present::Picture picture_;
    present::CrispScaler scaler_;
    present::Rect rect_;               // where the picture goes on the canvas
    int scaled_w_ = 0, scaled_h_ = 0;  // the picture size the scaler is set for, 0 none yet
    std::vector<uint32_t> out_;        // the scaled picture, RGBA
    uint64_t shown_frame_ = 0;         // retraces begun by the last showing
    uint64_t busy_frame_ = 0;          // ... by the last change shown or input
    bool focused_ = true;              // until the page says otherwise
    bool replay_bit_ = false;          // a replay's retrace
    int64_t yielded_ = 0;              // when a replay last gave the page its turn
    std::string replay_title_;
};

WebBackend& the_backend() {
    static WebBackend b;
    return b;
}

}  // namespace

pc::Backend& pc::backend() { return the_backend(); }

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE void web_key(int code) {
    if (pc::session::replaying()) return the_backend().replay_key(code);
    pc::machine().keyboard.push(code);
    the_backend().input_came();
}

// The pointer at (x, y) in driver units; buttons pressed and released since the last call.
EMSCRIPTEN_KEEPALIVE void web_pointer(int x, int y, int pressed, int released) {
    if (pc::session::replaying()) return;  // the replay has the pointer
    pc::MouseDriver& mouse = pc::machine().mouse;
    mouse.move(x, y);
    if (released) mouse.release(static_cast<uint16_t>(released & 7));
    if (pressed) mouse.press(static_cast<uint16_t>(pressed & 7));
    the_backend().input_came();
}

// The canvas's size in pixels (at the start and whenever it changes).
EMSCRIPTEN_KEEPALIVE void web_canvas(int w, int h) { the_backend().set_canvas(w, h); }

// The page gained or lost the focus.
EMSCRIPTEN_KEEPALIVE void web_focus(int focused) { the_backend().set_focus(focused != 0); }

// For the page's tests: frames begun so far, key codes not yet read, the console's text.
EMSCRIPTEN_KEEPALIVE double web_frames() { return static_cast<double>(the_backend().frames()); }

// The program's runs between sleeps and their time in ns.
EMSCRIPTEN_KEEPALIVE double web_work_runs() { return static_cast<double>(work.runs); }
EMSCRIPTEN_KEEPALIVE double web_work_ns() { return static_cast<double>(work.ns); }

// Ctrl+Z (redo 0) and Ctrl+Y or Ctrl+Shift+Z (redo 1): in graphics mode the shell's, which
// takes back or brings back a step of the level (1); in the text menu the program's (0).
EMSCRIPTEN_KEEPALIVE int web_history(int redo) {
    pc::WorkKeeper* keeper = pc::work_keeper();
    if (!pc::machine().vga.graphics || !keeper || pc::session::replaying()) return 0;
    if (redo) keeper->redo();
    else keeper->undo();
    the_backend().input_came();
    return 1;
}

// Whether leaving the level being edited asks first (its changes are not saved).
EMSCRIPTEN_KEEPALIVE int web_unsaved() {
    const pc::WorkKeeper* keeper = pc::work_keeper();
    return keeper && keeper->leaving_asks() ? 1 : 0;
}

// Whether the level's file changed since it was loaded or saved: the page asks before its
// "Save and leave" saves over it.
EMSCRIPTEN_KEEPALIVE int web_changed_on_disk() {
    const pc::WorkKeeper* keeper = pc::work_keeper();
    return keeper && keeper->changed_on_disk() ? 1 : 0;
}

// An answer to a question the page asked on its own (another folder opened, a recovery copy
// offered), handed to the one place every answer passes.
EMSCRIPTEN_KEEPALIVE void web_answered(const char* question, const char* about, const char* answer) {
    pc::Answer a;
    if (!pc::answer_named(answer, &a)) return;
    for (pc::Question q : {pc::Question::leave, pc::Question::changed_on_disk, pc::Question::recovery_copy,
                           pc::Question::replace_level})
        if (std::string(pc::question_name(q)) == question) pc::answered(q, about, a);
}

// "Save and leave" (the page has asked about a level changed on disk): 1 when the level was
// saved; otherwise the program's own S says why.
EMSCRIPTEN_KEEPALIVE int web_save() {
    const bool saved = pc::save_before_leaving(true);
    the_backend().input_came();
    return saved ? 1 : 0;
}

// The recovery copy of unsaved work written now (the page hidden, left, or left unsaved).
EMSCRIPTEN_KEEPALIVE void web_keep_recovery_now() {
    if (pc::WorkKeeper* keeper = pc::work_keeper()) keeper->keep_recovery();
}

// Keeps the level at `path` (in the game folder) in backups/ before the page replaces it;
// 1 when it is kept or there is none.
EMSCRIPTEN_KEEPALIVE int web_keep_backup(const char* path) {
    return pc::keep_backup_or_say("vornedit", ".", path) ? 1 : 0;
}

// The level picker beside the picture: the name the program's load takes for the level at
// `path` in the game folder ('/' between folders), or "" when it can take none.
EMSCRIPTEN_KEEPALIVE const char* web_level_name(const char* path) {
    static std::string name;
    std::string why;
    name = pc::typed_level_name(".", path, pc::kLoadNameCapacity, &why);
    return name.c_str();
}

// Loads the level the program takes as `typed` as a designer would: at the menu or its load
// prompt its keys are typed (1); in the editing screen the page leaves it first (2: the page
// asks, sends Esc and starts the program on the level); elsewhere nothing (0).
EMSCRIPTEN_KEEPALIVE int web_load_level(const char* typed) {
    pc::Machine& m = pc::machine();
    const pc::ProgramPlace place = pc::program_place(m, pc::work_keeper());
    if (place == pc::ProgramPlace::editing) return 2;
    const std::vector<int> keys = pc::keys_to_load(place, m, typed);
    if (keys.empty()) return 0;
    for (int c : keys) m.keyboard.push(c);
    the_backend().input_came();
    return 1;
}

EMSCRIPTEN_KEEPALIVE int web_keys_waiting() { return static_cast<int>(pc::machine().keyboard.codes.size()); }

// For the page's tests: the picture before scaling, 0xAARRGGBB pixels of web_picture_width()
// x web_picture_height().
EMSCRIPTEN_KEEPALIVE const uint32_t* web_picture() { return the_backend().picture().pixels(); }
EMSCRIPTEN_KEEPALIVE int web_picture_width() { return the_backend().picture().width(); }
EMSCRIPTEN_KEEPALIVE int web_picture_height() { return the_backend().picture().height(); }

EMSCRIPTEN_KEEPALIVE const char* web_console_text() {
    static std::string text;
    text = pc::machine().console.text();
    return text.c_str();
}

// For the page's tests, which compare the page's own rules with the machine's: the key table
// as lines "BROWSER-NAME CODE...", for the keys the browser names.
EMSCRIPTEN_KEEPALIVE const char* web_key_table() {
    static std::string text;
    text.clear();
    for (const pc::KeyCode& k : pc::key_table()) {
        if (!k.browser_name) continue;
        text += k.browser_name;
        if (k.extended) text += " 0";
        text += " " + std::to_string(k.code) + "\n";
    }
    return text.c_str();
}

// ... and, as the window has it for a w x h canvas, "X Y W H" of the picture's rectangle and
// "X Y OVER" of canvas pixel (px, py) in driver units.
EMSCRIPTEN_KEEPALIVE const char* web_geometry(int w, int h, int px, int py) {
    static char text[96];
    const present::Rect r = present::picture_rect(w, h);
    const present::Geometry g{w, h, w, h};
    const present::DriverPoint p = present::driver_point(g, px, py);
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d", r.x, r.y, r.w, r.h, p.x, p.y,
                  present::over_picture(g, px, py) ? 1 : 0);
    return text;
}

}  // extern "C"
