// The level picker in the window: Ctrl+O (and the menu's load prompt) shows the game folder's
// levels over the picture; the level chosen is loaded by the keys a designer would type. From
// the editing screen the program gets Esc (after the close question when the level is
// unsaved), which ends it; the shell then starts itself again on the chosen level, as
// `vornedit LEVEL` starts: the program's globals live once per process.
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
    enum class Answer { go_back, leave, save };
    struct Hooks {
        std::function<Answer()> ask_leave;  // the close question, for unsaved work
        std::function<bool()> fullscreen;   // whether the window is fullscreen now
    };
    explicit LevelPickerShell(Hooks hooks) : hooks_(std::move(hooks)) {}

    // A key press; true when the shell took it. `program_waits` says that the program waits
    // in a key read of its own (a prompt or a message in the editing screen, or the menu).
    bool key(const SDL_Keysym& key, bool program_waits);
    // Typed text; true when the shell took it.
    bool text(const char* utf8);
    // A button press at window position (wx, wy) while the list is shown.
    void click(const present::Geometry& g, int wx, int wy);
    // At each frame boundary: the load prompt's first showing opens the list.
    void frame();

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
    void open();
    void choose(const pc::LevelChoice& level);

    Hooks hooks_;
    pc::LevelPicker picker_;
    pc::ProgramPlace opened_at_ = pc::ProgramPlace::elsewhere;
    bool prompt_seen_ = false;
    bool changed_ = false;
    std::vector<uint32_t> frame_;
    std::string restart_level_;  // a path within the game folder
    bool restart_fullscreen_ = false;
};

}  // namespace sdl
