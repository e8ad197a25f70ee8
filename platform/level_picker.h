// The level picker the shell shows around the program: the game folder's levels, where the
// program is (its menu, its load prompt, its editing screen), the keys that load a level from
// there as a designer would type them, and the list's own choosing. No window here: the
// window and the page draw it and feed it keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_aliases.h"
#include "platform/machine.h"

namespace pc {

class WorkKeeper;

// The characters of a name the program's load prompt takes.
constexpr int kLoadNameCapacity = 11;

// A level of the game folder.
struct LevelChoice {
    std::string path;   // within the game folder, '/' between folders ("deep/a1.vmp")
    std::string typed;  // the DOS name the load prompt takes ("deep\A1~1.VMP"), empty when none
    std::string why;    // why it cannot be typed, when typed is empty
};

// Every level (*.vmp, any case) of the game folder `folder` and its folders, the editor's own
// folders left out, and neither links nor dot-files followed; a folder's levels before its
// folders', each by name. At most `limit` levels.
std::vector<LevelChoice> game_levels(const std::string& folder, size_t limit = 5000);

// The name the program's load takes for `path` (a level in game folder `folder`): its DOS
// name with '\' between folders, each name the program cannot take by its alias (TEAMMA~1.VMP);
// in the working folder one too long even so by a name of its own for this run. Empty, with
// why in *why, when that still does not fit `capacity` characters a word read takes. With
// `shorts`, the folders are read through it (once each for many levels).
std::string typed_level_name(const std::string& folder, const std::string& path, int capacity,
                             std::string* why, DosShortPaths* shorts = nullptr);

// Where the program is, as the shell sees it from the screen and the keeper.
enum class ProgramPlace {
    menu,         // the start-up menu, waiting for 1, 2 or 3
    load_prompt,  // "Enter mapname:", reading the name
    editing,      // the editing screen
    elsewhere,    // the new-level dialogue, a message, the end...
};
ProgramPlace program_place(const Machine& m, const WorkKeeper* keeper);

// The keys that load the level named `typed` from `place`: at the menu 2, the name, Enter; at
// the load prompt what was typed taken back, the name, Enter. Empty elsewhere (the editing
// screen ends on Esc and the program with it: the shell starts it again on the level).
std::vector<int> keys_to_load(ProgramPlace place, const Machine& m, const std::string& typed);

// The list's state: the levels, the one marked and the first one shown.
class LevelPicker {
public:
    static constexpr int kRows = 18;  // list rows shown at once

    enum class Key { up, down, page_up, page_down, home, end, enter, escape };
    enum class Step { none, moved, closed, chosen };

    // Shows `levels`, the one `current` names (its path or the name it is typed as, in any
    // case) marked, else the first.
    void open(std::vector<LevelChoice> levels, const std::string& current = "");
    void close() { shown_ = false; }
    bool shown() const { return shown_; }

    // A key while shown: moves the mark, closes (Esc), or chooses the marked level (Enter,
    // only a level that can be typed).
    Step key(Key k);
    // A click on list row `row` (0 at the top of what is shown): marks it, and chooses it when
    // it was marked already.
    Step click(int row);

    const std::vector<LevelChoice>& levels() const { return levels_; }
    int marked() const { return marked_; }
    int top() const { return top_; }
    const LevelChoice* chosen() const { return chosen_ >= 0 ? &levels_[chosen_] : nullptr; }

private:
    void mark(int index);

    bool shown_ = false;
    std::vector<LevelChoice> levels_;
    int marked_ = 0, top_ = 0, chosen_ = -1;
};

}  // namespace pc
