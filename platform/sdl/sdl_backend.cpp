// The machine in a real window: start-up, input from SDL2, and the frames the retrace pacer
// marks, each showing what changed through the presenter; shutdown.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/pacing/frame_policy.h"
#include "platform/pacing/retrace_pacer.h"
#include "platform/present/geometry.h"
#include "platform/present/picker_overlay.h"
#include "platform/present/picture.h"
#include "platform/sdl/display_connection.h"
#include "platform/sdl/input_map.h"
#include "platform/sdl/level_picker.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/video_start.h"
#include "platform/sdl/window_place.h"
#include "platform/sdl/window_questions.h"
#include "platform/sdl/window_screenshot.h"
#include "platform/sdl/window_watch.h"
#include "platform/sdl/x_output.h"
#include "platform/session/replay_pace.h"
#include "platform/session/session.h"
#include "platform/shell.h"
#include "platform/work_keeper.h"

namespace {

constexpr const char* kTitle = "Veldrune Mapeditor";

class SdlBackend : public pc::Backend, pacing::RetracePacer::Frames {
public:
    SdlBackend()
        : pacer_(clock_, *this),
          questions_([this] { presenter_.redraw_whole(); }),
          picker_([this] { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }) {}

    // A program that tests for a key in every frame, or more often, costs no more than the
    // window's own polling at each retrace: input is taken once a frame.
    void pump() override {
        start();
        const uint64_t n = pacer_.retraces_now();
        if (n != input_frame_) poll_events(n);
        show_due_frame(n);
    }

    void wait_for_key() override {
        start();
        pc::session::replay_stalled();
        const auto& codes = pc::machine().keyboard.codes;
        in_key_wait_ = true;
        for (;;) {
            const uint64_t n = pacer_.retraces_now();
            poll_events(n);
            show_due_frame(n);
            if (window_blank_) show_first_picture();
            if (!codes.empty()) {
                in_key_wait_ = false;
                return;
            }
            if (pc::WorkKeeper* keeper = pc::work_keeper()) keeper->idle();
            int64_t now = pacer_.now();
            int64_t ms =
                (pacing::key_wait_wake(frame_state(), picture_.pending(pc::machine()), pacer_.timing(), now) -
                 now + 999'999) /
                1'000'000;
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, static_cast<int>(std::clamp<int64_t>(ms, 1, 1000)))) handle(e);
        }
    }

    bool retrace_now() override {
        start();
        // A replay's retrace is its own: the real one would start frames outside its pace.
        if (pc::session::replaying()) return replay_bit_;
        return pacer_.retrace_now();
    }

    bool next_retrace_transition(bool previous) override {
        start();
        if (!focused_) wait_for_focus();
        if (pc::session::replaying() && (previous || replay_frame())) return replay_bit_ = !previous;
        return pacer_.next_transition(previous);
    }

    // A replay's frames come at the replay's pace, the window showing at most one a retrace;
    // false when the designer took over meanwhile.
    bool replay_frame() {
        pc::session::ReplayPace& pace = pc::session::replay_pace();
        pc::session::replay_check_end();
        for (bool first = true; pc::session::replaying(); first = false) {
            const uint64_t n = pacer_.retraces_now();
            if (first || n != input_frame_) poll_events(n);
            show_due_frame(n);
            if (!pc::session::replaying() || pace.due(pacer_.now())) break;
            const int64_t ms = std::clamp<int64_t>(pace.wait_ns(pacer_.now()) / 1'000'000, 1, 100);
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, static_cast<int>(ms))) handle(e);
        }
        return pc::session::replaying();
    }

    // Without the focus the machine stands still, as a DOS emulator pauses when inactive: no
    // frame passes (so nothing scrolls) until the window has the keyboard again. The window
    // still redraws when uncovered, and closing it still works.
    void wait_for_focus() {
        while (!focused_) {
            SDL_Event e;
            if (SDL_WaitEventTimeout(&e, 1000)) handle(e);
            if (sdl::window_lost()) window_gone();
            if (presenter_.whole_redraw_due()) present();
            if (pc::WorkKeeper* keeper = pc::work_keeper()) keeper->idle();
        }
    }

    bool records_sessions() const override { return true; }

    bool without_terminal() const override { return true; }

    // A message box over the window, as the shell's questions are, with one answer; Enter or
    // Esc closes it.
    void notice(const std::string& title, const std::string& text) override {
        start();
        questions_.notice(window_, title, text);
    }

    void shutdown() override {
        if (!started_) return;
        started_ = false;
        presenter_.stop();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        renderer_ = nullptr;
        window_ = nullptr;
        SDL_Quit();
        picker_.restart_if_chosen();
    }

private:
    // ---- start-up ----

    void start() {
        if (started_) return;
        // Ctrl+C and SIGTERM keep their usual meaning instead of becoming a window close.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The close button is the editor's to answer (it may ask first), not a quit.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The program takes only ASCII. For it the X input method of the C locale, whose
        // compose table still turns dead keys into ASCII, does all the user's UTF-8 one would,
        // and loads in a fraction of the time. The environment is the user's again before
        // anything else reads it.
        sdl::ScopedEnvironment c_locale("LC_ALL", "C");
        // The first picture's memory, made ready while the window system starts, for the
        // window's usual size; let go where the pixels take another way.
        if (std::getenv("DISPLAY")) sdl::XOutput::prepare(size_t{1280} * 960 * 4);
        sdl::start_video();
        started_ = true;
        open_window();
        c_locale.restore();
        SDL_StartTextInput();
        SDL_ShowWindow(window_);
        // The window opens before the program has drawn anything (the shell opens it to learn
        // whether there is a display): its first picture waits for the program's first wait,
        // in this frame (a key) or at the next retrace, instead of showing an empty screen
        // and holding the program's first picture back to the next frame.
        shown_frame_ = pacer_.retraces_now();
        window_blank_ = true;
    }

    void show_first_picture() {
        picture_.refresh(pc::machine(), shown_frame_);
        present();
    }

    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "%s: %s: %s\n", kTitle, what, SDL_GetError());
        std::exit(1);
    }

    SDL_Window* create_window() {
        // 1280 x 960, or the largest multiple of 320 x 240 that fits the desktop, frame and all.
        SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960}, desk;
        if (SDL_GetDisplayUsableBounds(0, &desk) == 0) place = sdl::window_place(desk);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
        if (pc::shell_options().fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Window* w = SDL_CreateWindow(kTitle, place.x, place.y, place.w, place.h, flags);
        if (!w) fail("cannot open the window");
        return w;
    }

    void open_window() {
        window_ = create_window();
        renderer_ = sdl::choose_renderer(window_, [this] { return create_window(); });
        if (!renderer_) fail("cannot draw in the window");
        if (!presenter_.start(window_, renderer_)) fail("cannot make a texture");
        sdl::watch_window(window_);
        sdl::watch_connection(window_);
    }

    // ---- input ----

    // SDL's pump costs more than the rest of an idle frame together. While nothing happens it
    // runs only when the window system has something for us, and twice a second for what
    // comes by other ways (signals, an input method's answers); after any event or
    // presentation it runs every frame for half a second.
    static constexpr uint64_t kBusyFrames = 35;
    static constexpr uint64_t kQuietPumpFrames = 35;

    bool busy(uint64_t frame) const { return frame - busy_frame_ < kBusyFrames; }

    bool pump_due(uint64_t frame) const {
        if (busy(frame) || frame - pumped_frame_ >= kQuietPumpFrames) return true;
        return sdl::input_may_be_waiting();
    }

    // One pump of the window system for all waiting events, when due, in the frame after
    // `retraces` retraces began.
    void poll_events(uint64_t retraces) {
        input_frame_ = retraces;
        sdl::signal_arrivals(!busy(input_frame_));  // a busy window pumps anyway
        if (!pump_due(input_frame_)) return;        // then nothing new is queued either
        SDL_PumpEvents();
        pumped_frame_ = input_frame_;
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) handle(e);
        if (sdl::window_lost()) window_gone();
        picker_.frame();
        if (presenter_.whole_redraw_due() && !window_blank_) present();
    }

    void handle(const SDL_Event& e) {
        busy_frame_ = input_frame_;
        pc::Machine& m = pc::machine();
        switch (e.type) {
            case SDL_QUIT: questions_.close_asked(window_); break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: questions_.close_asked(window_); break;
                    case SDL_WINDOWEVENT_LEAVE: set_pointer_hidden(false); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: focused_ = false; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: focused_ = true; break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED: presenter_.redraw_whole(); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                if (!pc::session::replaying() && picker_.key(e.key.keysym, in_key_wait_)) break;
                if (sdl::is_fullscreen_toggle(e.key.keysym)) {
                    if (!e.key.repeat) toggle_fullscreen();
                } else if (sdl::is_screenshot_key(e.key.keysym)) {
                    if (!e.key.repeat) screenshot(e.key.keysym.mod & KMOD_SHIFT);
                } else if (pc::session::replaying()) {
                    key_buffer_.clear();
                    sdl::key_codes(e.key.keysym, key_buffer_);
                    for (int c : key_buffer_) pc::session::replay_pace().key(c, pacer_.now());
                } else if (m.vga.graphics && sdl::history_key(e.key.keysym) != sdl::HistoryKey::none) {
                    if (pc::WorkKeeper* keeper = pc::work_keeper()) {
                        if (sdl::history_key(e.key.keysym) == sdl::HistoryKey::undo) keeper->undo();
                        else keeper->redo();
                    }
                } else {
                    key_buffer_.clear();
                    sdl::key_codes(e.key.keysym, key_buffer_);
                    for (int c : key_buffer_) m.keyboard.push(c);
                }
                break;
            case SDL_TEXTINPUT:
                if (pc::session::replaying()) {
                    for (const char* c = e.text.text; *c; ++c)
                        pc::session::replay_pace().key(*c, pacer_.now());
                    break;
                }
                if (picker_.text(e.text.text)) break;
                key_buffer_.clear();
                sdl::text_codes(e.text.text, key_buffer_);
                for (int c : key_buffer_) m.keyboard.push(c);
                break;
            case SDL_MOUSEMOTION:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (pc::session::replaying()) break;  // the replay has the pointer
                if (picker_.shown()) {
                    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT)
                        picker_.click(presenter_.geometry(), e.button.x, e.button.y);
                    break;
                }
                if (e.type == SDL_MOUSEMOTION) mouse_at(e.motion.x, e.motion.y);
                else mouse_at(e.button.x, e.button.y);
                if (e.type == SDL_MOUSEBUTTONDOWN) m.mouse.press(sdl::button_bit(e.button.button));
                if (e.type == SDL_MOUSEBUTTONUP) m.mouse.release(sdl::button_bit(e.button.button));
                break;
            case SDL_MOUSEWHEEL:
                if (picker_.shown())
                    picker_.wheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
                break;
            case SDL_RENDER_TARGETS_RESET: presenter_.targets_lost(); break;
            case SDL_RENDER_DEVICE_RESET:
                if (!presenter_.textures_lost()) fail("cannot make a texture");
                picture_.invalidate();
                picture_.refresh(m, shown_frame_);
                present();
                break;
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

    // Outside the window (a button held while the pointer left it) the machine's mouse
    // stays where the pointer last was over the window.
    void mouse_at(int wx, int wy) {
        present::Geometry g = presenter_.geometry();
        if (wx < 0 || wy < 0 || wx >= g.win_w || wy >= g.win_h) return;
        present::DriverPoint p = present::driver_point(g, wx, wy);
        pc::machine().mouse.move(p.x, p.y);
        set_pointer_hidden(pc::machine().vga.graphics && present::over_picture(g, wx, wy));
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
        set_pointer_hidden(inside && pc::machine().vga.graphics &&
                           present::over_picture(presenter_.geometry(), wx, wy));
    }

    // The shell's questions, each a message box of its own over the window.
    pc::Answer ask(pc::Question question, const std::string& about, pc::Answer otherwise) override {
        start();
        return questions_.ask(window_, question, about, otherwise);
    }

    void toggle_fullscreen() {
        bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        presenter_.redraw_whole();
    }

    // ---- frames ----

    // What the frame policy weighs now.
    pacing::FrameState frame_state() const {
        return {shown_frame_, busy_frame_, pacing::cursor_blinks(pc::machine())};
    }

    // What a search of the machine for changes found.
    struct Found {
        bool changed = false, mode_switched = false;
        void add(Found f) {
            changed = changed || f.changed;
            mode_switched = mode_switched || f.mode_switched;
        }
    };

    Found refresh() {
        const bool was_graphics = picture_.graphics();
        const bool changed = picture_.refresh(pc::machine(), shown_frame_);
        return {changed, picture_.graphics() != was_graphics};
    }

    // Just before the program sleeps to the retrace, what it drew is still in the cache and
    // comparing display memory costs least; nothing can change it until the wake. (Text mode
    // waits: its cursor blinks by the frame shown.)
    void before_sleep() override {
        if (!pc::machine().vga.graphics) return;
        found_unshown_.add(refresh());
        machine_as_searched_ = true;
    }

    void at_retrace(uint64_t retraces) override {
        picker_.program_frame();
        poll_events(retraces);
        show_due_frame(retraces);
        machine_as_searched_ = false;  // the program runs again
    }

    // Quiet as the frame policy has it, unless the window still owes a showing: its first
    // picture, changes found before the sleep, or a whole redraw.
    bool quiet() override {
        if (window_blank_ || found_unshown_.changed || presenter_.whole_redraw_due()) return false;
        return pacing::quiet(frame_state(), [this] { return picture_.pending(pc::machine()); });
    }

    void wait_for_input(int64_t until) override {
        const int64_t ns = until - pacer_.now();
        if (ns > 0) sdl::wait_for_input(static_cast<int>((ns + 999'999) / 1'000'000));
    }

    // F12 (Shift+F12: a postcard); one that cannot be saved is told in the window.
    void screenshot(bool postcard) {
        const std::string failed = sdl::save_screenshot(picture_, postcard);
        if (!failed.empty()) questions_.notice(window_, "Not saved", failed);
    }

    // What changed, shown once in the frame after `n` retraces began.
    void show_due_frame(uint64_t n) {
        if (n == shown_frame_) return;
        shown_frame_ = n;
        if (pc::session::replaying()) {
            std::string title =
                pc::session::replay_pace().title(pc::session::frame(), pc::session::replay_length());
            // A paused replay's title stands still: the window manager hears only of a change.
            if (title != replay_title_) {
                replay_title_ = std::move(title);
                SDL_SetWindowTitle(window_, replay_title_.c_str());
            }
            title_generation_ = pc::window_title_generation() - 1;  // the program's title again after
        } else if (pc::window_title_generation() != title_generation_) {
            title_generation_ = pc::window_title_generation();
            SDL_SetWindowTitle(window_, pc::window_title().c_str());
        }
        Found found = found_unshown_;
        if (!machine_as_searched_) found.add(refresh());
        found_unshown_ = Found{};
        machine_as_searched_ = false;
        const bool picker_changed = picker_.take_changed();
        if (found.changed || window_blank_ || picker_changed) {
            if (found.mode_switched) update_pointer();
            present();
        }
    }

    void present() {
        window_blank_ = false;
        busy_frame_ = shown_frame_;  // a presentation's round trip can leave events read but not queued
        // The level picker over the picture: a frame of its own, and the picture shown whole
        // again once it is gone.
        if (picker_.shown() && picture_.valid()) {
            presenter_.present_frame(picker_.frame_pixels(picture_).data(), present::kOverlayW,
                                     present::kOverlayH);
            overlaid_ = true;
            return;
        }
        if (overlaid_) {
            overlaid_ = false;
            picture_.invalidate();
            picture_.refresh(pc::machine(), shown_frame_);
            presenter_.redraw_whole();
        }
        presenter_.present(picture_);
    }

    pacing::SystemClock clock_;
    pacing::RetracePacer pacer_;
    bool started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    present::Picture picture_;
    sdl::Presenter presenter_;
    bool focused_ = true;  // until the window system says otherwise
    sdl::WindowQuestions questions_;
    uint32_t title_generation_ = 0;  // of the title the window shows
    bool pointer_hidden_ = false;
    std::vector<int> key_buffer_;
    std::string replay_title_;
    bool replay_bit_ = false;  // the retrace bit a replay last gave

    bool window_blank_ = false;            // the window has shown nothing yet
    uint64_t shown_frame_ = 0;             // retraces begun by the last showing
    uint64_t input_frame_ = ~uint64_t{0};  // ... and by the last taking of input
    uint64_t pumped_frame_ = 0;            // ... by the last run of SDL's pump
    uint64_t busy_frame_ = 0;              // ... by the last event or presentation
    Found found_unshown_;                  // changes found but not shown yet
    bool machine_as_searched_ = false;     // ... and the machine is as that search left it

    sdl::LevelPickerShell picker_;
    bool overlaid_ = false;     // the window shows the picker's frame
    bool in_key_wait_ = false;  // the program waits in a key read of its own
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
        // The machine is made first, so that it is destroyed only after the backend's shutdown
        // at exit, which still looks at it (whether the editing screen ended the program).
        pc::machine();
        the_backend = new SdlBackend;
        std::atexit([] { the_backend->shutdown(); });
    }
    return *the_backend;
}
