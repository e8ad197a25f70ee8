// The window's input as the machine sees it: key codes and the driver's buttons. Pure
// functions: no window is opened.
#include "platform/sdl/input_map.h"

#include <gtest/gtest.h>

using namespace sdl;

// SDL key structs are filled in by hand, and the tests compare the codes, flags and history
// commands that come back. A key with a control character gives one number, an extended key gives
// 0 and then its scan code, and a key whose character comes as text gives nothing. Each key lookup
// starts from a fresh vector, so an empty result means that the key added no code.
TEST(KeyCodes, KeysWithoutCharactersAsThePcDeliveredThem) {
    auto codes = [](SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = KMOD_NONE) {
        SDL_Keysym k{};
        k.sym = sym;
        k.scancode = scan;
        k.mod = mod;
        std::vector<int> out;
        key_codes(k, out);
        return out;
    };
    EXPECT_EQ(codes(SDLK_RETURN, SDL_SCANCODE_RETURN), std::vector<int>{13});
    EXPECT_EQ(codes(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), std::vector<int>{13});
    EXPECT_EQ(codes(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), std::vector<int>{27});
    EXPECT_EQ(codes(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), std::vector<int>{8});
    EXPECT_EQ(codes(SDLK_TAB, SDL_SCANCODE_TAB), std::vector<int>{9});
    EXPECT_EQ(codes(SDLK_UP, SDL_SCANCODE_UP), (std::vector<int>{0, 72}));
    EXPECT_EQ(codes(SDLK_LEFT, SDL_SCANCODE_LEFT), (std::vector<int>{0, 75}));
    EXPECT_EQ(codes(SDLK_F1, SDL_SCANCODE_F1), (std::vector<int>{0, 59}));
    EXPECT_EQ(codes(SDLK_DELETE, SDL_SCANCODE_DELETE), (std::vector<int>{0, 83}));
    // With either Ctrl held, a letter gives its place in the alphabet: a is 1 and z is 26.
    EXPECT_EQ(codes(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), std::vector<int>{1});
    EXPECT_EQ(codes(SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL), std::vector<int>{26});
    EXPECT_TRUE(codes(SDLK_a, SDL_SCANCODE_A).empty());  // the character comes as text

    SDL_Keysym enter{};
    enter.sym = SDLK_RETURN;
    enter.scancode = SDL_SCANCODE_RETURN;
    EXPECT_FALSE(is_fullscreen_toggle(enter));
    // Only the modifier changes between the two checks, so Alt alone turns Enter into the toggle.
    enter.mod = KMOD_LALT;
    EXPECT_TRUE(is_fullscreen_toggle(enter));

    // F12 is the window's screenshot key, with or without a modifier; F11 is the program's.
    SDL_Keysym f{};
    f.sym = SDLK_F12;
    EXPECT_TRUE(is_screenshot_key(f));
    f.mod = KMOD_LSHIFT;
    EXPECT_TRUE(is_screenshot_key(f));
    f.sym = SDLK_F11;
    EXPECT_FALSE(is_screenshot_key(f));
    // The struct still carries Alt from above, so the fullscreen chord is not taken for a
    // screenshot as well.
    EXPECT_FALSE(is_screenshot_key(enter));
}

TEST(KeyCodes, TextAsAsciiOnlyAndButtonsAsDriverBits) {
    std::vector<int> out;
    text_codes("a7 Z", out);
    EXPECT_EQ(out, (std::vector<int>{'a', '7', ' ', 'Z'}));
    // Emptied so that the four codes above cannot be mistaken for output of the next call.
    out.clear();
    text_codes("\xc3\xa9", out);  // é: not a PC character here
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(button_bit(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(button_bit(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(button_bit(SDL_BUTTON_MIDDLE), 4);
    // A button without a driver bit gives 0. The other three have a bit each, so left and right
    // together can be told as 3.
    EXPECT_EQ(button_bit(SDL_BUTTON_X1), 0);
}

namespace {

// The key symbol is looked up from the scan code, so the table below needs to name each key only
// once.
std::vector<int> pad_codes(SDL_Scancode scan, Uint16 mod) {
    SDL_Keysym k{};
    k.sym = SDL_GetKeyFromScancode(scan);
    k.scancode = scan;
    k.mod = mod;
    std::vector<int> out;
    key_codes(k, out);
    return out;
}

}  // namespace

TEST(KeyCodes, TheKeypadWithNumLockOffIsTheCursorBlock) {
    const struct {
        SDL_Scancode scan;
        int code;  // the scan code after the 0
    } cases[] = {
        {SDL_SCANCODE_KP_8, 72},      {SDL_SCANCODE_KP_2, 80}, {SDL_SCANCODE_KP_4, 75},
        {SDL_SCANCODE_KP_6, 77},      {SDL_SCANCODE_KP_7, 71}, {SDL_SCANCODE_KP_1, 79},
        {SDL_SCANCODE_KP_9, 73},      {SDL_SCANCODE_KP_3, 81}, {SDL_SCANCODE_KP_0, 82},
        {SDL_SCANCODE_KP_PERIOD, 83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.scan));
        // Keypad 8 must give 0 and 72, the same pair as Up in the first test, and the keypad
        // period 0 and 83, as Delete does.
        EXPECT_EQ(pad_codes(c.scan, KMOD_NONE), (std::vector<int>{0, c.code}));
        // With Num Lock on the key types its digit, which comes as text.
        EXPECT_TRUE(pad_codes(c.scan, KMOD_NUM).empty());
    }
}

// The scan code stays zero in these rows, so the expected command follows from the key symbol and
// modifiers alone. Shift turns Ctrl+Z from undo into redo, while Alt or the GUI key beside Ctrl
// cancels it.
TEST(HistoryKeys, CtrlZUndoesAndCtrlYOrCtrlShiftZRedo) {
    const struct {
        SDL_Keycode sym;
        Uint16 mod;
        HistoryKey meant;
    } cases[] = {
        {SDLK_z, KMOD_LCTRL, HistoryKey::undo},
        {SDLK_z, KMOD_RCTRL, HistoryKey::undo},
        {SDLK_y, KMOD_LCTRL, HistoryKey::redo},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, HistoryKey::redo},
        {SDLK_y, KMOD_LCTRL | KMOD_NUM | KMOD_CAPS, HistoryKey::redo},  // the locks change nothing
        {SDLK_z, KMOD_NONE, HistoryKey::none},                          // the program's Z
        {SDLK_z, KMOD_LCTRL | KMOD_LALT, HistoryKey::none},             // AltGr on some layouts
        {SDLK_z, KMOD_LCTRL | KMOD_LGUI, HistoryKey::none},
        {SDLK_x, KMOD_LCTRL, HistoryKey::none},
    };
    for (const auto& c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.mod = c.mod;
        EXPECT_EQ(history_key(k), c.meant) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
}
