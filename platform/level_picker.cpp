/*
 * Lists the levels below a game folder with the name to type for each, and works out the
 * keystrokes that load one from where the program now stands. That place is read off the machine
 * itself: its video mode and the text on its console. The picker is a small state machine over
 * such a list: open() fills and shows it, then key() and click() move the mark, scroll the view,
 * and end in a choice or a close.
 */
#include "platform/level_picker.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/careful_files.h"
#include "platform/dos_aliases.h"
#include "platform/keys.h"
#include "platform/level_backups.h"
#include "platform/work_keeper.h"

namespace pc {

namespace {

// A game folder is a few folders deep; a walk that finds a whole disk below it stops early.
constexpr int kMaxDepth = 8;
constexpr int kMaxFolders = 2000;

// A file called just ".vmp" has no name before the ending and does not count.
bool ends_with_vmp(const std::string& name) {
    return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".vmp") == 0;
}

// Names that differ only in case fall back to an exact comparison, so the order is the same on
// each run.
bool less_by_name(const std::string& a, const std::string& b) {
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

// Lists a folder's own levels before those of its subfolders, so "z.vmp" comes before "a/b.vmp".
// `out` and `folders_left` are shared by the whole recursion, which makes both limits totals for
// the walk, not per folder.
void walk(const files::Folder& folder, const std::string& prefix, int depth, size_t limit,
          std::vector<std::string>& out, int& folders_left) {
    std::vector<std::string> levels;
    for (const files::Entry& e : folder.files())
        if (ends_with_vmp(e.name)) levels.push_back(e.name);
    std::sort(levels.begin(), levels.end(), less_by_name);
    for (const std::string& name : levels) {
        if (out.size() >= limit) return;
        out.push_back(prefix + name);
    }
    if (depth >= kMaxDepth) return;
    std::vector<std::string> folders = folder.folders();
    std::sort(folders.begin(), folders.end(), less_by_name);
    for (const std::string& name : folders) {
        if (out.size() >= limit || folders_left <= 0) return;
        // Skipped at the top level only, and before the folder budget is charged; a folder of the
        // same name deeper down is walked.
        if (depth == 0 && is_keeping_folder(name)) continue;
        --folders_left;
        std::string why;
        const files::Folder sub = folder.own(name, &why, false);
        if (sub.valid()) walk(sub, prefix + name + "/", depth + 1, limit, out, folders_left);
    }
}

// A word read ends at the first space or control character, so only these can be typed.
bool typeable(const std::string& name) {
    for (unsigned char c : name)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// `col` counts from 1. The length is tested first because compare() throws when its start lies
// beyond the end of the line.
bool text_at(const TextConsole& console, int col, int row, const std::string& text) {
    const std::string line = console.row_text(row);
    return line.size() >= static_cast<size_t>(col - 1) + text.size() &&
           line.compare(col - 1, text.size(), text) == 0;
}

// Whether two names of a level are the same in any case, '\\' and '/' alike.
bool same_level(const std::string& a, const std::string& b) {
    // An empty name matches nothing, so levels without a typeable name are not taken for an empty
    // current level.
    if (a.empty() || a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] == '\\' ? '/' : a[i], y = b[i] == '\\' ? '/' : b[i];
        if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y)))
            return false;
    }
    return true;
}

// Where the menu's lines and the load prompt stand on the console.
constexpr int kMenuCol = 32;
constexpr int kPromptRow = 13, kNameRow = 14, kMessageRow = 17;

}  // namespace

std::vector<LevelChoice> game_levels(const std::string& folder, size_t limit) {
    std::vector<LevelChoice> levels;
    std::string why;
    const files::Folder root = files::Folder::open(folder, &why);
    if (!root.valid()) return levels;
    std::vector<std::string> paths;
    int folders_left = kMaxFolders;
    walk(root, "", 0, limit, paths, folders_left);
    DosShortPaths shorts;
    for (std::string& path : paths) {
        LevelChoice choice;
        // This must come before the move below, which empties `path`. An empty result means the
        // level cannot be typed, with the reason in choice.why.
        choice.typed = typed_level_name(folder, path, kLoadNameCapacity, &choice.why, &shorts);
        choice.path = std::move(path);
        levels.push_back(std::move(choice));
    }
    return levels;
}

// Returns the name to type, or an empty string with the reason in *why; on success this function
// sets no reason. The short path is tried first, and the replacement name only in the working
// folder. Whichever is used must still pass both checks below.
std::string typed_level_name(const std::string& folder, const std::string& path, int capacity,
                             std::string* why, DosShortPaths* shorts) {
    // In the game folder (the working folder) a name too long even as aliases gets a name of
    // its own for this run; elsewhere only the aliases of its components.
    const bool here = folder.empty() || folder == ".";
    const std::string root = here ? "." : folder;
    std::string name = shorts ? (*shorts)(root, path) : dos_short_path(root, path);
    if (here && (path.empty() || path[0] == '/' || static_cast<int>(name.size()) > capacity))
        name = dos_load_name(path);
    if (!typeable(name)) {
        *why = "a character the editor cannot take";
        return "";
    }
    if (static_cast<int>(name.size()) > capacity) {
        *why = "longer than the " + std::to_string(capacity) + " characters the editor takes";
        return "";
    }
    return name;
}

// In graphics mode the console is ignored and the keeper decides. In text mode the menu needs all
// three of its lines, while the load prompt also needs the cursor on the name row and no failure
// message showing.
ProgramPlace program_place(const Machine& m, const WorkKeeper* keeper) {
    if (m.vga.graphics) return keeper && keeper->editing() ? ProgramPlace::editing : ProgramPlace::elsewhere;
    const TextConsole& c = m.console;
    if (text_at(c, kMenuCol, 13, "1: New map") && text_at(c, kMenuCol, 14, "2: Load map") &&
        text_at(c, kMenuCol, 15, "3: Quit"))
        return ProgramPlace::menu;
    if (text_at(c, kMenuCol, kPromptRow, "Enter mapname:") && c.y == kNameRow && c.x >= kMenuCol &&
        !text_at(c, kMenuCol, kMessageRow, "Could not load map!"))
        return ProgramPlace::load_prompt;
    return ProgramPlace::elsewhere;
}

// From the menu, "A.VMP" becomes '2', the five characters, then 13 for Enter. An empty name, or a
// place that is neither menu nor prompt, gives no keys.
std::vector<int> keys_to_load(ProgramPlace place, const Machine& m, const std::string& typed) {
    std::vector<int> keys;
    if (typed.empty()) return keys;
    if (place == ProgramPlace::menu) keys.push_back('2');
    else if (place == ProgramPlace::load_prompt) keys.insert(keys.end(), m.console.x - kMenuCol, 8);
    else return keys;
    for (unsigned char c : typed) keys.push_back(c);
    keys.push_back(key_code(pc::Key::enter).code);
    return keys;
}

void LevelPicker::open(std::vector<LevelChoice> levels, const std::string& current) {
    levels_ = std::move(levels);
    shown_ = true;
    chosen_ = -1;
    top_ = 0;
    marked_ = 0;
    // When several levels match, the last one is marked; when none does, the first stays marked.
    for (size_t i = 0; i < levels_.size(); ++i)
        if (same_level(levels_[i].path, current) || same_level(levels_[i].typed, current))
            marked_ = static_cast<int>(i);
    mark(marked_);
}

// Clamps the index, so callers may pass one beyond either end, then scrolls just enough to show
// it: with top_ at 0, marking index kRows moves top_ to 1. An empty list leaves both at 0.
void LevelPicker::mark(int index) {
    const int n = static_cast<int>(levels_.size());
    marked_ = n == 0 ? 0 : std::clamp(index, 0, n - 1);
    if (marked_ < top_) top_ = marked_;
    if (marked_ >= top_ + kRows) top_ = marked_ - kRows + 1;
    top_ = std::clamp(top_, 0, std::max(0, n - kRows));
}

LevelPicker::Step LevelPicker::key(Key k) {
    if (!shown_) return Step::none;
    const int was = marked_;
    switch (k) {
        case Key::up: mark(marked_ - 1); break;
        case Key::down: mark(marked_ + 1); break;
        // A page is one row short of the view, so one row of the old page stays visible.
        case Key::page_up: mark(marked_ - (kRows - 1)); break;
        case Key::page_down: mark(marked_ + (kRows - 1)); break;
        case Key::home: mark(0); break;
        case Key::end: mark(static_cast<int>(levels_.size()) - 1); break;
        case Key::escape: shown_ = false; return Step::closed;
        case Key::enter:
            // A level that cannot be typed cannot be chosen, and the list stays open. The empty
            // test comes first because marked_ is 0 even when there is no entry 0.
            if (levels_.empty() || levels_[marked_].typed.empty()) return Step::none;
            chosen_ = marked_;
            shown_ = false;
            return Step::chosen;
    }
    return marked_ != was ? Step::moved : Step::none;
}

// `row` counts from 0 at the top of the view. A click on another row only marks it; one on the
// marked row acts as Enter, with the same refusal of untypeable levels.
LevelPicker::Step LevelPicker::click(int row) {
    if (!shown_) return Step::none;
    const int index = top_ + row;
    if (row < 0 || row >= kRows || index >= static_cast<int>(levels_.size())) return Step::none;
    if (index == marked_) return key(Key::enter);
    mark(index);
    return Step::moved;
}

}  // namespace pc
