// The machine's state behind dos.h, shared by both backends. Backends feed input into it
// (keys, mouse), show it (display memory through the DAC, the text console) and keep time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "dos.h"
#include "questions.h"

namespace pc {

constexpr int kScreenW = 320;
constexpr int kScreenH = 200;
constexpr int kTextCols = 80;
constexpr int kTextRows = 25;
constexpr double kFrameRate = 70.0;          // the VGA's refresh in 320 x 200
constexpr uint64_t kCursorBlinkFrames = 16;  // the text cursor shows 16 frames, then hides 16

// The 8-bit intensity the DAC shows for a component: its 6 bits spread over 0 to 255.
constexpr uint8_t shown_component(uint8_t six_bit) { return static_cast<uint8_t>((six_bit & 63) * 255 / 63); }

// The VGA in mode 13h: display memory, the DAC and the mode.
struct Vga {
    std::array<uint8_t, kScreenW * kScreenH> memory{};
    uint8_t dac[256][3]{};  // 6-bit components
    bool graphics = false;  // mode 13h, else 80 x 25 text
    uint8_t write_index = 0, write_component = 0;
    uint8_t read_index = 0, read_component = 0;
    // Raised whenever the DAC or the mode changes, so a backend can tell what to show anew.
    uint32_t dac_generation = 0;
    uint32_t mode_generation = 0;

    // What may have changed in display memory since a backend last took the changes: the
    // rows display_copy changed, or anything at all once a pointer to it was handed out.
    struct Changes {
        bool anywhere = false;
        int top = kScreenH, bottom = -1;
        bool none() const { return !anywhere && bottom < top; }
    };
    Changes changes;
    Changes take_changes() {
        Changes c = changes;
        changes = Changes{};
        return c;
    }
    void copy_in(const uint8_t* from, size_t bytes);  // display_copy

    void set_mode(uint8_t mode);
    void out(uint16_t port, uint8_t value);
    uint8_t in_dac();
    void load_default_palette();
    // The 32-bit 0xAARRGGBB colour an index shows, each component through shown_component.
    uint32_t argb(uint8_t index) const;
};

struct Cell {
    char ch = ' ';
    uint8_t attr = 0x07;  // low nibble text colour, high nibble background
};

// The 80 x 25 text console of a conio-style library.
struct TextConsole {
    std::array<std::array<Cell, kTextCols>, kTextRows> cells{};
    int x = 1, y = 1;      // cursor, from (1, 1)
    int cursor_shape = 2;  // _NORMALCURSOR
    uint8_t attr = 0x07;
    uint32_t generation = 0;  // raised on every visible change

    void clear(uint8_t with_attr);
    void put(char c);                     // at the cursor in `attr`, wrapping and scrolling
    void tty(char c);                     // like DOS standard output: keeps the cells' colours, \n is CR LF
    void backspace();                     // erase the character left of the cursor
    std::string row_text(int row) const;  // row 1..25, trailing spaces removed
    std::string text() const;             // the 25 rows so, each ending in '\n'
    void scroll();
};

namespace session {
void key_in(int code);
}

// The BIOS keyboard buffer: key codes as the PC delivered them.
struct Keyboard {
    std::deque<int> codes;
    void push(int code) {
        codes.push_back(code);
        session::key_in(code);
    }
    void push_char(unsigned char c) { push(c); }
};

// The mouse driver's state in driver units (x 0..639, y 0..199).
struct MouseDriver {
    bool present = true;
    uint16_t x = 0, y = 0;
    uint16_t held = 0;     // buttons down now: bit 0 left, 1 right, 2 middle
    uint16_t latched = 0;  // pressed since the last status request, so no click is lost
    uint16_t min_x = 0, max_x = 639, min_y = 0, max_y = 199;
    uint16_t press_count[3]{}, release_count[3]{};
    uint16_t press_x[3]{}, press_y[3]{}, release_x[3]{}, release_y[3]{};
    void move(int nx, int ny);
    void press(uint16_t button_bits);
    void release(uint16_t button_bits);
    // The pointer at (nx, ny) with exactly `buttons` held (bit 0 left, 1 right, 2 middle):
    // what is let go is released there, what is new pressed there.
    void set(int nx, int ny, int buttons);
    void service(::WORDREGS& r);  // one interrupt 33h request

private:
    void place(int nx, int ny);  // where the program's own requests put the pointer
};

struct Machine {
    Vga vga;
    TextConsole console;
    Keyboard keyboard;
    MouseDriver mouse;
    bool last_retrace_bit = false;
    bool retrace_read = false;  // whether the status port has been read yet
    // Raised each time the program takes a key or hears of a mouse button held or pressed:
    // what the program keeps (the level it edits) changes only after such input, so the
    // shell looks for changes only when this moved.
    uint64_t input_taken = 0;
    // When set, interrupt 33h requests go here instead of the mouse driver (tests).
    std::function<void(REGS&, const SREGS*)> int33_hook;
};

Machine& machine();

// What a backend provides to the core.
class Backend {
public:
    virtual ~Backend() = default;
    // Take in pending input and keep the window alive, without blocking.
    virtual void pump() = 0;
    // Block until the keyboard holds a code (or end the process when none can come).
    virtual void wait_for_key() = 0;
    // The retrace bit now, without waiting.
    virtual bool retrace_now() = 0;
    // Sleep until the retrace bit reads otherwise than `previous`; return that reading. Each
    // start of retrace is a frame boundary, where the backend shows what changed. A backend
    // may sleep through the end of a blank on to the next start of retrace and read 0 there,
    // as the bit was the moment before, provided the next read in that frame finds it 1: a
    // retrace wait then sleeps once a frame.
    virtual bool next_retrace_transition(bool previous) = 0;
    // The process is ending normally.
    virtual void shutdown() {}
    // Whether the designer may have no terminal, as in a window started from a desktop's
    // menu: an editor started outside a game folder then works in the designer's own.
    virtual bool without_terminal() const { return false; }
    // Tells the designer something before the program starts, where the designer looks (a
    // window's message box); the shell has also said it on standard error.
    virtual void notice(const std::string& title, const std::string& text) {
        (void)title;
        (void)text;
    }
    // Asks the designer `question` about `about` (a level's name, or a recovery copy's name
    // and time) and waits for the answer; a backend with nobody to ask gives `otherwise`.
    virtual Answer ask(Question question, const std::string& about, Answer otherwise) {
        (void)question;
        (void)about;
        return otherwise;
    }
    // Whether the front end records its sessions unless told not to.
    virtual bool records_sessions() const { return false; }
};

// Defined by the backend library; created on first use.
Backend& backend();

}  // namespace pc
