// The 80 x 25 text console and the conio-style calls the menu uses.
#include <cstdarg>
#include <string>

#include "dos.h"
#include "machine.h"

namespace pc {

void TextConsole::clear(uint8_t with_attr) {
    for (auto& row : cells)
        for (Cell& c : row) c = Cell{' ', with_attr};
    x = y = 1;
    ++generation;
}

void TextConsole::scroll() {
    for (int r = 0; r + 1 < kTextRows; ++r) cells[r] = cells[r + 1];
    for (Cell& c : cells[kTextRows - 1]) c = Cell{' ', attr};
    ++generation;
}

static void next_line(TextConsole& con) {
    if (con.y < kTextRows) {
        ++con.y;
    } else {
        con.scroll();
    }
}

// Writes at the cursor and moves it on, wrapping and scrolling. With `colour` the cell takes
// the console's colours; without, it keeps its own, as DOS standard output does.
static void write_char(TextConsole& con, char c, bool colour, bool newline_returns) {
    switch (c) {
        case '\n':
            if (newline_returns) con.x = 1;
            next_line(con);
            break;
        case '\r': con.x = 1; break;
        case '\a': break;
        case '\b':
            if (con.x > 1) --con.x;
            break;
        default: {
            Cell& cell = con.cells[con.y - 1][con.x - 1];
            cell.ch = c;
            if (colour) cell.attr = con.attr;
            if (++con.x > kTextCols) {
                con.x = 1;
                next_line(con);
            }
            break;
        }
    }
    ++con.generation;
}

void TextConsole::put(char c) { write_char(*this, c, true, false); }

void TextConsole::tty(char c) { write_char(*this, c, false, true); }

void TextConsole::backspace() {
    if (x > 1) {
        --x;
    } else if (y > 1) {
        x = kTextCols;
        --y;
    } else {
        return;
    }
    cells[y - 1][x - 1] = Cell{' ', attr};
    ++generation;
}

std::string TextConsole::row_text(int row) const {
    std::string s;
    for (const Cell& c : cells[row - 1]) s += c.ch == '\0' ? ' ' : c.ch;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string TextConsole::text() const {
    std::string s;
    for (int row = 1; row <= kTextRows; ++row) s += row_text(row) + "\n";
    return s;
}

}  // namespace pc

using pc::machine;

void clrscr() {
    pc::TextConsole& con = machine().console;
    con.clear(con.attr);
}

void textcolor(int colour) {
    pc::TextConsole& con = machine().console;
    con.attr = static_cast<uint8_t>((con.attr & 0xF0) | (colour & 0x0F));
}

void textbackground(int colour) {
    pc::TextConsole& con = machine().console;
    con.attr = static_cast<uint8_t>((con.attr & 0x0F) | ((colour & 0x07) << 4));
}

void _setcursortype(int shape) {
    pc::TextConsole& con = machine().console;
    con.cursor_shape = shape;
    ++con.generation;
}

void gotoxy(int x, int y) {
    if (x < 1 || x > pc::kTextCols || y < 1 || y > pc::kTextRows) return;
    pc::TextConsole& con = machine().console;
    con.x = x;
    con.y = y;
    ++con.generation;
}

int wherex() { return machine().console.x; }
int wherey() { return machine().console.y; }

void cputs(const char* text) {
    pc::TextConsole& con = machine().console;
    for (const char* p = text; *p; ++p) con.put(*p);
}

int cprintf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    cputs(buffer);
    return n;
}

int dos_printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    fputs(buffer, stderr);
    fflush(stderr);
    if (!machine().vga.graphics) {
        pc::TextConsole& con = machine().console;
        for (const char* p = buffer; *p; ++p) con.tty(*p);
    }
    return n;
}

namespace {

// Put a key code back so that the next read of any kind returns it first.
void unread(int code) { machine().keyboard.codes.push_front(code); }

bool is_blank(int c) { return c == ' ' || c == '\r' || c == '\n'; }

// Skip leading spaces and Enters; return the first other code.
int skip_blanks() {
    int c;
    while (is_blank(c = getch())) {
    }
    return c;
}

// Read an entry of characters that `belongs` accepts, echoing them; Backspace takes back
// the last one. The code that ends the entry is left pending.
template <typename Belongs>
std::string read_entry(Belongs belongs, size_t max_chars) {
    std::string entry;
    pc::TextConsole& con = machine().console;
    int c = skip_blanks();
    for (;; c = getch()) {
        if (c == 8 && !entry.empty()) {
            entry.pop_back();
            con.backspace();
            continue;
        }
        if (!belongs(entry, c)) break;
        if (entry.size() >= max_chars) continue;  // full: ignored, not echoed
        entry += static_cast<char>(c);
        con.put(static_cast<char>(c));
    }
    unread(c);
    return entry;
}

}  // namespace

int cscan_number(int16_t* value) {
    auto belongs = [](const std::string& entry, int c) {
        if (c >= '0' && c <= '9') return true;
        return entry.empty() && (c == '-' || c == '+');
    };
    // A long row of digits still only echoes to the end of the row.
    std::string entry = read_entry(belongs, 40);
    uint32_t acc = 0;
    bool digits = false, negative = false;
    for (char ch : entry) {
        if (ch == '-') {
            negative = true;
        } else if (ch >= '0' && ch <= '9') {
            acc = acc * 10u + static_cast<uint32_t>(ch - '0');
            digits = true;
        }
    }
    if (!digits) return 0;
    if (negative) acc = 0u - acc;
    *value = static_cast<int16_t>(static_cast<uint16_t>(acc));
    return 1;
}

int cscan_word(char* buffer, size_t capacity) {
    auto belongs = [](const std::string&, int c) { return c > ' ' && c < 0x7F; };
    std::string entry = read_entry(belongs, capacity ? capacity - 1 : 0);
    if (entry.empty() || capacity == 0) return 0;
    entry.copy(buffer, entry.size());
    buffer[entry.size()] = '\0';
    return 1;
}
