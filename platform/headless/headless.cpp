// The headless machine: input from a script on standard input, virtual time, dumps.
//
// Script commands, one a line ('#' starts a comment):
//   key CODE...        queue key codes: numbers, one non-digit character, or the names of
//                      the key table, keys.h (Enter, Esc, Space, Up, PgDn, F1...; a key
//                      without a character gives 0 and its scan code)
//   type TEXT          queue the characters of TEXT (the rest of the line, spaces included)
//   mouse X Y BUTTONS  driver position (0..639, 0..199) and buttons (bit 0 left, 1 right)
//   frames N           let N frames pass
//   nomouse            no mouse driver
//   dump screen FILE   display memory through the DAC as PNG
//   dump console FILE  the 80 x 25 text, one line a row
//   dump text FILE     the text screen as the window draws it (640 x 400 PNG, cursor included)
//   dump postcard FILE the screen as a postcard of the level edited (Shift+F12 in the window)
//   undo, redo         take back the last step of the edited level, or bring it back, as
//                      Ctrl+Z and Ctrl+Y do in the window
// Commands run when the program needs input: a key it waits for, or a frame to pass.
// When the program waits for input the script no longer has, the process ends with
// status 2 and says so on standard error.
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/careful_files.h"
#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/postcard.h"
#include "platform/screenshot.h"
#include "platform/session/session.h"
#include "platform/work_keeper.h"

namespace {

constexpr int kScriptEnded = 2;

class HeadlessBackend : public pc::Backend {
public:
    void pump() override {}

    void wait_for_key() override {
        while (pc::machine().keyboard.codes.empty()) {
            // A replay that gives no key here has ended; the script goes on from it.
            if (pc::session::replaying()) {
                pc::session::replay_stalled();
                continue;
            }
            Step s = step();
            if (s.ended) end("the script ended while the program waits for a key");
            if (s.frames > 0) frame_count_ += static_cast<uint64_t>(s.frames);
        }
    }

    bool retrace_now() override { return in_retrace_; }

    bool next_retrace_transition(bool previous) override {
        if (previous) {
            in_retrace_ = false;
            return false;
        }
        pc::session::replay_check_end();
        if (!unlimited_ && !pc::session::replaying()) {
            while (frames_left_ == 0) {
                Step s = step();
                if (s.ended) end("the script ended while the program waits for a frame");
                frames_left_ += s.frames;
            }
            --frames_left_;
        }
        ++frame_count_;
        in_retrace_ = true;
        return true;
    }

    void reset_for_tests() {
        unlimited_ = true;
        frames_left_ = 0;
        frame_count_ = 0;
        in_retrace_ = false;
        script_loaded_ = true;
        lines_.clear();
        next_line_ = 0;
        exit_hook_ = nullptr;
    }

    void shutdown() override {
        if (exit_hook_) exit_hook_();
    }

    uint64_t frame_count() const { return frame_count_; }

    void set_exit_hook(std::function<void()> hook) { exit_hook_ = std::move(hook); }

    void add_script(const std::string& text) {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
    }

private:
    struct Step {
        bool ended = false;
        long frames = 0;
    };

    [[noreturn]] void end(const char* why) {
        if (exit_hook_) exit_hook_();
        std::fprintf(stderr, "vornedit-headless: %s\n", why);
        std::exit(kScriptEnded);
    }

    [[noreturn]] void bad_line(const std::string& why) const {
        std::fprintf(stderr, "vornedit-headless: script line %zu: %s\n", next_line_, why.c_str());
        std::exit(kScriptEnded);
    }

    void load_script() {
        if (script_loaded_) return;
        script_loaded_ = true;
        std::string line;
        while (std::getline(std::cin, line)) lines_.push_back(line);
    }

    // The codes of one word of a key command into out[]: a key's name, a number, or one
    // character. Returns how many (0 for a word that is none of these).
    static int key_codes(const std::string& word, int out[2]) {
        if (const pc::KeyCode* k = pc::key_named(word)) return k->codes(out);
        if (word.find_first_not_of("0123456789") == std::string::npos) {
            out[0] = std::atoi(word.c_str()) & 0xFF;
            return 1;
        }
        if (word.size() == 1) {
            out[0] = static_cast<unsigned char>(word[0]);
            return 1;
        }
        return 0;
    }

    // Run one script command.
    Step step() {
        load_script();
        pc::Machine& m = pc::machine();
        while (next_line_ < lines_.size()) {
            std::string line = lines_[next_line_++];
            std::istringstream in(line);
            std::string cmd;
            if (!(in >> cmd) || cmd[0] == '#') continue;
            if (cmd == "key") {
                std::string word;
                bool any = false;
                while (in >> word) {
                    if (word[0] == '#') break;
                    int codes[2];
                    const int n = key_codes(word, codes);
                    if (n == 0) bad_line("unknown key '" + word + "'");
                    for (int i = 0; i < n; ++i) m.keyboard.push(codes[i]);
                    any = true;
                }
                if (!any) bad_line("key needs a code");
            } else if (cmd == "type") {
                size_t at = line.find("type") + 4;
                if (at < line.size() && line[at] == ' ') ++at;
                for (size_t i = at; i < line.size(); ++i)
                    m.keyboard.push_char(static_cast<unsigned char>(line[i]));
            } else if (cmd == "mouse") {
                int x, y, buttons;
                if (!(in >> x >> y >> buttons)) bad_line("mouse needs X Y BUTTONS");
                m.mouse.set(x, y, buttons);
            } else if (cmd == "frames") {
                long n;
                if (!(in >> n) || n < 0) bad_line("frames needs a count");
                if (n > 0) return Step{false, n};
            } else if (cmd == "undo" || cmd == "redo") {
                if (pc::WorkKeeper* keeper = pc::work_keeper()) {
                    if (cmd == "undo") keeper->undo();
                    else keeper->redo();
                }
            } else if (cmd == "nomouse") {
                m.mouse.present = false;
            } else if (cmd == "dump") {
                std::string what, file;
                if (!(in >> what >> file)) bad_line("dump needs what and a file");
                if (what == "screen") {
                    if (!headless::write_screen_png(file)) bad_line("cannot write " + file);
                } else if (what == "console") {
                    FILE* f = std::fopen(file.c_str(), "w");
                    if (!f) bad_line("cannot write " + file);
                    std::fputs(headless::console_text().c_str(), f);
                    std::fclose(f);
                } else if (what == "text") {
                    if (!headless::write_text_png(file, frame_count_)) bad_line("cannot write " + file);
                } else if (what == "postcard") {
                    std::string name, why;
                    std::vector<uint8_t> png;
                    if (!pc::postcard::level_postcard(pc::screen_image(m.vga), &name, &png, &why))
                        bad_line("no postcard: " + why);
                    if (!pc::files::write_file(
                            file, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                            &why, pc::files::Flush::none))
                        bad_line("cannot write " + why);
                } else {
                    bad_line("dump screen, dump console, dump text or dump postcard");
                }
            } else {
                bad_line("unknown command '" + cmd + "'");
            }
            return Step{};
        }
        return Step{true, 0};
    }

    bool unlimited_ = false;
    bool script_loaded_ = false;
    bool in_retrace_ = false;
    long frames_left_ = 0;
    uint64_t frame_count_ = 0;
    std::vector<std::string> lines_;
    size_t next_line_ = 0;
    std::function<void()> exit_hook_;
};

HeadlessBackend& the_backend() {
    static HeadlessBackend b;
    return b;
}

}  // namespace

namespace pc {
Backend& backend() { return the_backend(); }
}  // namespace pc

namespace headless {

void reset() {
    pc::Machine& m = pc::machine();
    m.vga = pc::Vga{};
    m.vga.load_default_palette();
    m.console = pc::TextConsole{};
    m.keyboard = pc::Keyboard{};
    m.mouse = pc::MouseDriver{};
    m.last_retrace_bit = false;
    m.retrace_read = false;
    m.int33_hook = nullptr;
    the_backend().reset_for_tests();
}

void script(const std::string& text) { the_backend().add_script(text); }

void push_keys(std::initializer_list<int> codes) {
    for (int c : codes) pc::machine().keyboard.push(c);
}

void type(const std::string& text) {
    for (char c : text) pc::machine().keyboard.push_char(static_cast<unsigned char>(c));
}

void set_mouse(int x, int y, int buttons) { pc::machine().mouse.set(x, y, buttons); }

void set_mouse_present(bool present) { pc::machine().mouse.present = present; }

uint64_t frames() { return the_backend().frame_count(); }

std::string console_text() { return pc::machine().console.text(); }

void set_mouse_driver_hook(std::function<void(REGS& regs, const SREGS* sregs)> hook) {
    pc::machine().int33_hook = std::move(hook);
}

void set_exit_hook(std::function<void()> hook) { the_backend().set_exit_hook(std::move(hook)); }

}  // namespace headless
