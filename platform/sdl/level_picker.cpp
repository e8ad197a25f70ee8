#include "platform/sdl/level_picker.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/keys.h"
#include "platform/machine.h"
#include "platform/present/picker_overlay.h"
#include "platform/sdl/input_map.h"
#include "platform/work_keeper.h"

namespace sdl {

namespace {

bool picker_key_of(SDL_Keycode sym, pc::LevelPicker::Key* k) {
    using K = pc::LevelPicker::Key;
    switch (sym) {
        case SDLK_UP: *k = K::up; return true;
        case SDLK_DOWN: *k = K::down; return true;
        case SDLK_PAGEUP: *k = K::page_up; return true;
        case SDLK_PAGEDOWN: *k = K::page_down; return true;
        case SDLK_HOME: *k = K::home; return true;
        case SDLK_END: *k = K::end; return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: *k = K::enter; return true;
        case SDLK_ESCAPE: *k = K::escape; return true;
        default: return false;
    }
}

}  // namespace

bool is_picker_key(const SDL_Keysym& key) {
    return key.sym == SDLK_o && (key.mod & KMOD_CTRL) && !(key.mod & (KMOD_ALT | KMOD_GUI | KMOD_SHIFT));
}

void LevelPickerShell::open() {
    std::string current;
    if (pc::WorkKeeper* keeper = pc::work_keeper()) current = keeper->level_name();
    picker_.open(pc::game_levels("."), current);
    changed_ = true;
    // Buttons held go up where they are: the list takes the pointer while it is shown.
    pc::MouseDriver& mouse = pc::machine().mouse;
    if (mouse.held) mouse.release(mouse.held);
}

bool LevelPickerShell::key(const SDL_Keysym& key, bool program_waits) {
    if (is_fullscreen_toggle(key) || is_screenshot_key(key)) return false;
    pc::Machine& m = pc::machine();
    if (!picker_.shown()) {
        if (!is_picker_key(key)) return false;
        opened_at_ = pc::program_place(m, pc::work_keeper());
        // In the editing screen the list opens while the editing loop runs, with no key of the
        // designer's still waiting for it, so that the Esc it may send is the next key read.
        const bool can_open =
            opened_at_ == pc::ProgramPlace::menu || opened_at_ == pc::ProgramPlace::load_prompt ||
            (opened_at_ == pc::ProgramPlace::editing && !program_waits && m.keyboard.codes.empty());
        if (can_open) open();
        return true;
    }
    pc::LevelPicker::Key k;
    if (is_picker_key(key)) {
        picker_.close();
        changed_ = true;
        return true;
    }
    if (!picker_key_of(key.sym, &k)) return true;  // the list is modal
    const pc::LevelPicker::Step step = picker_.key(k);
    if (step != pc::LevelPicker::Step::none) changed_ = true;
    if (step == pc::LevelPicker::Step::chosen) choose(*picker_.chosen());
    return true;
}

bool LevelPickerShell::text(const char* utf8) {
    if (!picker_.shown()) return false;
    // In the menu, typing goes to the program as always: the list makes way for it.
    if (!pc::machine().vga.graphics && *utf8) {
        picker_.close();
        changed_ = true;
        return false;
    }
    return true;
}

void LevelPickerShell::click(const present::Geometry& g, int wx, int wy) {
    if (!picker_.shown()) return;
    const present::Rect r = present::picture_rect(g.out_w, g.out_h);
    const int x = present::to_units(wx, g.win_w, g.out_w, r.x, r.w, present::kOverlayW);
    const int y = present::to_units(wy, g.win_h, g.out_h, r.y, r.h, present::kOverlayH);
    const int row = present::picker_row_at(x, y);
    if (row < 0) return;
    const pc::LevelPicker::Step step = picker_.click(row);
    if (step != pc::LevelPicker::Step::none) changed_ = true;
    if (step == pc::LevelPicker::Step::chosen) choose(*picker_.chosen());
}

void LevelPickerShell::wheel(int steps) {
    for (; steps > 0; --steps)
        if (picker_.key(pc::LevelPicker::Key::up) != pc::LevelPicker::Step::none) changed_ = true;
    for (; steps < 0; ++steps)
        if (picker_.key(pc::LevelPicker::Key::down) != pc::LevelPicker::Step::none) changed_ = true;
}

void LevelPickerShell::frame() {
    const pc::Machine& m = pc::machine();
    const bool at_prompt = pc::program_place(m, pc::work_keeper()) == pc::ProgramPlace::load_prompt;
    // Shown once each time the prompt appears, only while nothing is typed for it yet.
    if (at_prompt && !prompt_seen_ && !picker_.shown() && m.keyboard.codes.empty() && m.console.x == 32) {
        opened_at_ = pc::ProgramPlace::load_prompt;
        open();
    }
    prompt_seen_ = at_prompt;
    if (!at_prompt && picker_.shown() && opened_at_ == pc::ProgramPlace::load_prompt) {
        picker_.close();  // the prompt went (a name was typed and Enter pressed)
        changed_ = true;
    }
}

void LevelPickerShell::choose(const pc::LevelChoice& level) {
    pc::Machine& m = pc::machine();
    const pc::ProgramPlace place = pc::program_place(m, pc::work_keeper());
    if (place != pc::ProgramPlace::editing) {
        for (int c : pc::keys_to_load(place, m, level.typed)) m.keyboard.push(c);
        return;
    }
    // Esc, as the designer would leave the level: with unsaved work the keeper asks first.
    restart_level_ = level.path;
    restart_fullscreen_ = fullscreen_ && fullscreen_();
    frames_after_esc_ = 0;
    m.keyboard.push(pc::key_code(pc::Key::escape).code);
}

void LevelPickerShell::program_frame() {
    if (restart_level_.empty()) return;
    const pc::Machine& m = pc::machine();
    if (!m.keyboard.codes.empty() || !m.vga.graphics) return;
    // The editing loop ends in the frame that reads Esc. Frames after it mean the designer
    // went back to the level (or its save failed): the level is not left.
    if (++frames_after_esc_ > 3) restart_level_.clear();
}

const std::vector<uint32_t>& LevelPickerShell::frame_pixels(const present::Picture& picture) {
    present::compose_picker_frame(picture, picker_, frame_);
    return frame_;
}

// The window is closed by then: the designer is told in a box of its own.
void LevelPickerShell::cannot_restart(const std::string& why) const {
    const std::string said = "cannot start again on " + restart_level_ + ": " + why;
    std::fprintf(stderr, "vornedit: %s\n", said.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Veldrune Mapeditor", ("The editor " + said + ".").c_str(),
                             nullptr);
}

void LevelPickerShell::restart_if_chosen() {
    // The editing screen ends only with the program: back in text mode, Esc ended it.
    if (restart_level_.empty() || pc::machine().vga.graphics) return;
    std::error_code e;
    const std::string here = std::filesystem::current_path(e).string();
    if (e) {
        cannot_restart(e.message());
        return;
    }
    const std::string level = here + "/" + restart_level_;
    std::vector<const char*> args{program_invocation_name, "--game", here.c_str()};
    if (restart_fullscreen_) args.push_back("--fullscreen");
    args.push_back("--");
    args.push_back(level.c_str());
    args.push_back(nullptr);
    std::fflush(nullptr);
    execv("/proc/self/exe", const_cast<char* const*>(args.data()));
    cannot_restart(std::strerror(errno));
}

}  // namespace sdl
