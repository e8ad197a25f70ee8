/*
 * Ties each key to its names and its code in one constant table, looked up in two ways: by Key as
 * a direct index, and by name as a linear search that ignores case. The index is right only while
 * the rows keep the enum's order, which is checked at compile time. The editor's help text stands
 * apart and is not built from the table.
 */
#include "keys.h"

#include <strings.h>

#include <iterator>

namespace pc {

namespace {

// An extended row yields two codes, so Up gives 0 then 72, while Enter gives 13 alone. Space has
// no browser name and is found only as "Space".
constexpr KeyCode kKeys[] = {
    {Key::enter, "Enter", "Enter", 13, false},
    {Key::escape, "Esc", "Escape", 27, false},
    {Key::backspace, "Backspace", "Backspace", 8, false},
    {Key::tab, "Tab", "Tab", 9, false},
    {Key::space, "Space", nullptr, 32, false},
    {Key::up, "Up", "ArrowUp", 72, true},
    {Key::down, "Down", "ArrowDown", 80, true},
    {Key::left, "Left", "ArrowLeft", 75, true},
    {Key::right, "Right", "ArrowRight", 77, true},
    {Key::home, "Home", "Home", 71, true},
    {Key::end, "End", "End", 79, true},
    {Key::page_up, "PgUp", "PageUp", 73, true},
    {Key::page_down, "PgDn", "PageDown", 81, true},
    {Key::insert, "Insert", "Insert", 82, true},
    {Key::del, "Delete", "Delete", 83, true},
    {Key::f1, "F1", "F1", 59, true},
    {Key::f2, "F2", "F2", 60, true},
    {Key::f3, "F3", "F3", 61, true},
    {Key::f4, "F4", "F4", 62, true},
    {Key::f5, "F5", "F5", 63, true},
    {Key::f6, "F6", "F6", 64, true},
    {Key::f7, "F7", "F7", 65, true},
    {Key::f8, "F8", "F8", 66, true},
    {Key::f9, "F9", "F9", 67, true},
    {Key::f10, "F10", "F10", 68, true},
    {Key::f11, "F11", "F11", 133, true},
    {Key::f12, "F12", "F12", 134, true},
};

// Only the rows present are compared with their enum values, so a key added at the end of Key
// needs its row added here by hand.
constexpr bool in_key_order() {
    for (size_t i = 0; i < std::size(kKeys); ++i)
        if (static_cast<size_t>(kKeys[i].key) != i) return false;
    return true;
}
static_assert(in_key_order(), "the table lists the keys in the order of Key");

// The sizes are compared first because a string_view need not end in a null, and so that "Pg" does
// not match "PgUp". A null `other` matches nothing.
bool same_name(std::string_view name, const char* other) {
    return other && std::string_view(other).size() == name.size() &&
           strncasecmp(name.data(), other, name.size()) == 0;
}

}  // namespace

std::span<const KeyCode> key_table() { return kKeys; }

const KeyCode& key_code(Key key) { return kKeys[static_cast<size_t>(key)]; }

const KeyCode* key_named(std::string_view name) {
    for (const KeyCode& k : kKeys)
        if (same_name(name, k.name) || same_name(name, k.browser_name)) return &k;
    return nullptr;
}

const char* editor_keys_help() {
    return "  pointer at the view's edge  scroll        A / Z         next / previous tile\n"
           "  left button                 paint         H             the hero's start\n"
           "  right button                pick a tile   E, N, Enter   place enemy kind N\n"
           "  S                           save          Esc           leave without saving\n"
           "  Alt+Enter                   fullscreen    F12           screenshot\n"
           "  Ctrl+Z                      undo          Ctrl+Y        redo (also Ctrl+Shift+Z)\n"
           "  Ctrl+O                      the level list: open another level (in the window, also at the "
           "menu)\n"
           "  Shift+F12                   a postcard: the screen carrying the level\n";
}

}  // namespace pc
