/*
 * Translates SDL input events into the numbers the machine's keyboard buffer and mouse take. A key
 * press may be claimed by one of the shortcut tests, and only otherwise should it go to key_codes,
 * which would itself give codes for Alt+Enter, F12 and Ctrl+Z. Printable characters arrive
 * separately through text_codes, so key_codes appends nothing for a plain letter and no character
 * is entered twice. Nothing here keeps state: the results depend on the arguments and two constant
 * tables.
 */
#include "input_map.h"

#include "platform/keys.h"

namespace sdl {

namespace {

// SDL's keys that the PC had without a character of their own.
struct SdlKey {
    SDL_Keycode sym;
    pc::Key key;
};
constexpr SdlKey kSdlKeys[] = {
    {SDLK_RETURN, pc::Key::enter},
    {SDLK_KP_ENTER, pc::Key::enter},
    {SDLK_BACKSPACE, pc::Key::backspace},
    {SDLK_TAB, pc::Key::tab},
    {SDLK_ESCAPE, pc::Key::escape},
    {SDLK_UP, pc::Key::up},
    {SDLK_DOWN, pc::Key::down},
    {SDLK_LEFT, pc::Key::left},
    {SDLK_RIGHT, pc::Key::right},
    {SDLK_HOME, pc::Key::home},
    {SDLK_END, pc::Key::end},
    {SDLK_PAGEUP, pc::Key::page_up},
    {SDLK_PAGEDOWN, pc::Key::page_down},
    {SDLK_INSERT, pc::Key::insert},
    {SDLK_DELETE, pc::Key::del},
    {SDLK_F1, pc::Key::f1},
    {SDLK_F2, pc::Key::f2},
    {SDLK_F3, pc::Key::f3},
    {SDLK_F4, pc::Key::f4},
    {SDLK_F5, pc::Key::f5},
    {SDLK_F6, pc::Key::f6},
    {SDLK_F7, pc::Key::f7},
    {SDLK_F8, pc::Key::f8},
    {SDLK_F9, pc::Key::f9},
    {SDLK_F10, pc::Key::f10},
    {SDLK_F11, pc::Key::f11},
    {SDLK_F12, pc::Key::f12},
};

// The keypad's navigation keys while Num Lock is off (with it on they type digits).
struct PadKey {
    SDL_Scancode code;
    pc::Key key;
};
constexpr PadKey kPadKeys[] = {
    {SDL_SCANCODE_KP_8, pc::Key::up},      {SDL_SCANCODE_KP_2, pc::Key::down},
    {SDL_SCANCODE_KP_4, pc::Key::left},    {SDL_SCANCODE_KP_6, pc::Key::right},
    {SDL_SCANCODE_KP_7, pc::Key::home},    {SDL_SCANCODE_KP_1, pc::Key::end},
    {SDL_SCANCODE_KP_9, pc::Key::page_up}, {SDL_SCANCODE_KP_3, pc::Key::page_down},
    {SDL_SCANCODE_KP_0, pc::Key::insert},  {SDL_SCANCODE_KP_PERIOD, pc::Key::del},
};

// One key may give up to two codes; only the n that codes() reports are copied, in their order,
// behind what is already there.
void append(pc::Key key, std::vector<int>& codes) {
    int out[2];
    const int n = pc::key_code(key).codes(out);
    codes.insert(codes.end(), out, out + n);
}

}  // namespace

uint16_t button_bit(uint8_t sdl_button) {
    // SDL numbers the buttons left, middle, right, so shifting 1 by the button number would swap
    // the middle and right bits.
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        default: return 0;
    }
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT);
}

bool is_screenshot_key(const SDL_Keysym& key) { return key.sym == SDLK_F12; }

HistoryKey history_key(const SDL_Keysym& key) {
    // Shift is let through, so Ctrl+Shift+Y is a redo too; Alt is refused because Ctrl+Alt may be
    // AltGr typing a character.
    if (!(key.mod & KMOD_CTRL) || (key.mod & (KMOD_ALT | KMOD_GUI))) return HistoryKey::none;
    if (key.sym == SDLK_y) return HistoryKey::redo;
    if (key.sym == SDLK_z) return (key.mod & KMOD_SHIFT) ? HistoryKey::redo : HistoryKey::undo;
    return HistoryKey::none;
}

void key_codes(const SDL_Keysym& key, std::vector<int>& codes) {
    // Ctrl+Alt is AltGr on some layouts, which types characters of its own.
    if ((key.mod & KMOD_CTRL) && !(key.mod & KMOD_ALT) && key.sym >= SDLK_a && key.sym <= SDLK_z) {
        // SDL's letter keycodes are consecutive, so Ctrl+A gives 1, Ctrl+C 3 and Ctrl+Z 26.
        codes.push_back(key.sym - SDLK_a + 1);
        return;
    }
    for (const SdlKey& k : kSdlKeys) {
        if (k.sym == key.sym) {
            append(k.key, codes);
            return;
        }
    }
    // With Num Lock on, the digit comes as text input instead. The match is by scancode, the key's
    // physical place.
    if (!(key.mod & KMOD_NUM)) {
        for (const PadKey& k : kPadKeys) {
            if (k.code == key.scancode) {
                append(k.key, codes);
                return;
            }
        }
    }
}

void text_codes(const char* utf8, std::vector<int>& codes) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p) {
        // In UTF-8 each byte of a character beyond ASCII is 0x80 or more, so a two-byte letter is
        // dropped whole and leaves no stray codes.
        if (*p >= 0x20 && *p < 0x7F) codes.push_back(*p);
    }
}

}  // namespace sdl
