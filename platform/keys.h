// The PC's keys by name, as its BIOS gave them to a program: a character's code, or 0 and then
// a scan code for a key without one. Every front end takes its key codes from this one table:
// the window (from SDL's key symbols), the headless machine (script names) and the page (the
// browser's key names, which its tests compare against this table). Beside it, the editor's
// keys as the shell's help lists them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

enum class Key {
    enter,
    escape,
    backspace,
    tab,
    space,
    up,
    down,
    left,
    right,
    home,
    end,
    page_up,
    page_down,
    insert,
    del,
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

struct KeyCode {
    Key key;
    const char* name;          // as a headless script names it
    const char* browser_name;  // KeyboardEvent.key, or null where the browser gives a character
    uint8_t code;              // the character, or the scan code after a 0 when `extended`
    bool extended;

    // The codes the keyboard buffer receives, into out[0..]; returns how many (1 or 2).
    int codes(int out[2]) const {
        int n = 0;
        if (extended) out[n++] = 0;
        out[n++] = code;
        return n;
    }
};

// Every key of the table, in the order of Key.
std::span<const KeyCode> key_table();
const KeyCode& key_code(Key key);
// The key a script or browser name gives, in any case ("Esc", "escape", "PgUp", "F5"); null
// for a name the table does not hold.
const KeyCode* key_named(std::string_view name);

// The editor's keys and buttons, as the help lists them.
const char* editor_keys_help();

}  // namespace pc
