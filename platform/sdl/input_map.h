// What the window's input means to the machine: key presses as PC key codes, buttons as the
// mouse driver's. Where a window position lies in driver units is present/geometry.h.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace sdl {

// The driver's button bit for an SDL button (0 for buttons the driver does not know).
uint16_t button_bit(uint8_t sdl_button);

// Alt+Enter toggles fullscreen and never reaches the program.
bool is_fullscreen_toggle(const SDL_Keysym& key);

// F12 (with any modifier) saves a screenshot and never reaches the program either.
bool is_screenshot_key(const SDL_Keysym& key);

// Ctrl+Z takes back a step of the edited level, Ctrl+Y and Ctrl+Shift+Z bring it back: in
// graphics mode these never reach the program.
enum class HistoryKey { none, undo, redo };
HistoryKey history_key(const SDL_Keysym& key);

// The codes a key press gives without a character of its own (Enter, Esc, Ctrl+letter, the
// arrows, F-keys...): appended to `codes`. Printable characters come from text input.
void key_codes(const SDL_Keysym& key, std::vector<int>& codes);

// The ASCII characters of a text-input event; other characters are dropped.
void text_codes(const char* utf8, std::vector<int>& codes);

}  // namespace sdl
