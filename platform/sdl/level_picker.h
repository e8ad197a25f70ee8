// The level picker in the window: Ctrl+O (and the menu's load prompt) shows the game folder's
// levels over the picture; the level chosen is loaded by the keys a designer would type. From
// the editing screen the program gets Esc (which the keeper asks the close question about
// when the level is unsaved), which ends it; the shell then starts itself again on the chosen
// level, as `vornedit LEVEL` starts: the program's globals live once per process.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/level_picker.h"
#include "platform/present/geometry.h"
#include "platform/present/picture.h"

namespace sdl {

// Ctrl+O: the picker's key, which never reaches the program.
bool is_picker_key(const SDL_Keysym& key);

class LevelPickerShell {
public:
    // `fullscreen` tells whether the window is fullscreen now.
    explicit LevelPickerShell(std::function<bool()> fullscreen) : fullscreen_(std::move(fullscreen)) {}

    // A key press; true when the shell took it. `program_waits` says that the program waits
    // in a key read of its own (a prompt or a message in the editing screen, or the menu).
    bool key(const SDL_Keysym& key, bool program_waits);
    // Typed text; true when the shell took it.
    bool text(const char* utf8);
    // A button press at window position (wx, wy) while the list is shown.
    void click(const present::Geometry& g, int wx, int wy);
    // The wheel turned `steps` notches (up positive) while the list is shown.
    void wheel(int steps);
    // At each frame boundary: the load prompt's first showing opens the list.
    void frame();
    // At each of the program's own frames (its retrace waits).
    void program_frame();

    bool shown() const { return picker_.shown(); }
    // Whether what the list shows changed (shown, moved, closed) since the last call.
    bool take_changed() {
        const bool c = changed_;
        changed_ = false;
        return c;
    }
    // The picture with the list over it.
    const std::vector<uint32_t>& frame_pixels(const present::Picture& picture);

    // At the process's end: when a level was chosen in the editing screen and that screen
    // has ended, the editor starts again on it in this process (as its command line would).
    void restart_if_chosen();

private:
    void cannot_restart(const std::string& why) const;
    void open();
    void choose(const pc::LevelChoice& level);

    std::function<bool()> fullscreen_;
    pc::LevelPicker picker_;
    pc::ProgramPlace opened_at_ = pc::ProgramPlace::elsewhere;
    bool prompt_seen_ = false;
    bool changed_ = false;
    std::vector<uint32_t> frame_;
    std::string restart_level_;  // a path within the game folder
    bool restart_fullscreen_ = false;
    int frames_after_esc_ = 0;  // the program's frames since it took the Esc sent
};

}  // namespace sdl
