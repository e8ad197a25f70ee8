// Key streams from the fuzzer, ended by an Enter, through the text console's number and word
// reads and through line entry in graphics mode. Each read gives what its definition says,
// leaves the right keys pending, echoes what it took, and writes nothing past its buffer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "font/FONT.h"
#include "fuzz_support.h"
#include "platform/dos.h"
#include "platform/machine.h"

namespace {

constexpr size_t kGuard = 16;
constexpr UINT8 kGuardByte = 0xAB;

struct Model {
    bool waits = false;  // the read needs keys the stream does not have
    std::string entry;
    size_t consumed = 0;
};

// The console reads: skip spaces and Enters, take what belongs (Backspace takes back the
// last character), stop at the first code that does not belong and leave it pending.
template <typename Belongs>
Model console_read(const std::vector<int>& codes, size_t most, Belongs belongs) {
    Model m;
    size_t i = 0;
    while (i < codes.size() && (codes[i] == ' ' || codes[i] == '\r' || codes[i] == '\n')) ++i;
    if (i == codes.size()) {
        m.waits = true;
        return m;
    }
    for (; i < codes.size(); ++i) {
        const int c = codes[i];
        if (c == 8 && !m.entry.empty()) {
            m.entry.pop_back();
            continue;
        }
        if (!belongs(m.entry, c)) break;
        if (m.entry.size() < most) m.entry += static_cast<char>(c);
    }
    m.consumed = i;
    return m;
}

// Line entry: up to Enter; the space and "(" to "z" are taken while the buffer and the screen
// width have room; Backspace takes back the last one.
Model line_entry(const std::vector<int>& codes, INT16 x, size_t capacity) {
    Model m;
    size_t i = 0;
    for (; i < codes.size(); ++i) {
        const INT8 ch = static_cast<INT8>(codes[i]);
        if (ch == 13) break;
        if (ch == ' ' || (ch >= 0x28 && ch <= 0x7A)) {
            if (m.entry.size() + 1 < capacity && x + 4 * int(m.entry.size()) + 2 <= 319) m.entry += ch;
        } else if (ch == 8 && !m.entry.empty()) {
            m.entry.pop_back();
        }
    }
    m.consumed = i + 1;
    return m;
}

// The value of an entry: optional sign, digits, 32-bit wrap, the low 16 bits.
INT16 value_of(const std::string& text, size_t from) {
    size_t i = from;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    UINT32 v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + UINT32(text[i] - '0');
    if (negative) v = 0u - v;
    return static_cast<INT16>(static_cast<UINT16>(v));
}

bool has_digit(const std::string& s) { return s.find_first_of("0123456789") != std::string::npos; }

void check_pending(const std::vector<int>& codes, size_t consumed) {
    const std::deque<int>& left = pc::machine().keyboard.codes;
    fuzz::check(left.size() == codes.size() - consumed, "a read took the wrong number of keys");
    for (size_t i = 0; i < left.size(); ++i)
        fuzz::check(left[i] == codes[consumed + i], "a read changed the keys left");
}

std::string first_console_row() {
    const std::string text = headless::console_text();
    return text.substr(0, text.find('\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t op = in.u8() % 4;
    const size_t capacity = in.u8() % 41;
    const INT16 x = in.i16(), y = in.i16();
    std::vector<int> codes(in.rest(), in.rest() + in.left());
    codes.push_back(13);

    headless::reset();
    fuzz::catch_program_exits();
    for (int c : codes) headless::push_keys({c});

    if (op == 0 || op == 1) {
        const bool number = op == 0;
        const Model m =
            number ? console_read(codes, 40,
                                  [](const std::string& e, int c) {
                                      return (c >= '0' && c <= '9') || (e.empty() && (c == '-' || c == '+'));
                                  })
                   : console_read(codes, capacity ? capacity - 1 : 0,
                                  [](const std::string&, int c) { return c > ' ' && c < 0x7F; });
        std::vector<char> buffer(capacity + kGuard, static_cast<char>(kGuardByte));
        int16_t value = 0x5A5A;
        int stored = 0;
        try {
            stored = number ? cscan_number(&value) : cscan_word(buffer.data(), capacity);
        } catch (const fuzz::ProgramEnded&) {
            fuzz::check(m.waits, "a read waited for keys although its entry had ended");
            return 0;
        }
        fuzz::check(!m.waits, "a read ended although it had nothing to end it");
        check_pending(codes, m.consumed);
        fuzz::check(first_console_row() == m.entry, "the echo differs from the entry");
        if (number) {
            fuzz::check(stored == (has_digit(m.entry) ? 1 : 0), "cscan_number's result");
            fuzz::check(value == (stored ? value_of(m.entry, 0) : 0x5A5A), "cscan_number's value");
        } else {
            const bool took = !m.entry.empty() && capacity > 0;
            fuzz::check(stored == (took ? 1 : 0), "cscan_word's result");
            if (took)
                fuzz::check(std::memcmp(buffer.data(), m.entry.c_str(), m.entry.size() + 1) == 0,
                            "cscan_word's word");
            for (size_t i = took ? m.entry.size() + 1 : 0; i < buffer.size(); ++i)
                fuzz::check(UINT8(buffer[i]) == kGuardByte, "cscan_word wrote past its word");
        }
        return 0;
    }

    SetMCGA();
    std::array<uint8_t, 64000>& screen = pc::machine().vga.memory;
    screen.fill(0x77);
    const UINT8 col = 15, col2 = 3;
    const Model m = line_entry(codes, x, op == 2 ? capacity : 30);
    try {
        if (op == 2) {
            std::vector<char> buffer(capacity + kGuard, static_cast<char>(kGuardByte));
            char* text = buffer.data();
            input(x, y, text, col, col2, static_cast<UINT16>(capacity));
            fuzz::check(text == buffer.data(), "input moved the caller's pointer");
            if (capacity > 0)
                fuzz::check(std::memcmp(buffer.data(), m.entry.c_str(), m.entry.size() + 1) == 0,
                            "input's text");
            for (size_t i = capacity; i < buffer.size(); ++i)
                fuzz::check(UINT8(buffer[i]) == kGuardByte, "input wrote past its buffer");
        } else {
            INT16 tal = 0x5A5A;
            input(x, y, tal, static_cast<INT8>(col), static_cast<INT8>(col2));
            size_t from = m.entry.find_first_not_of(' ');
            fuzz::check(tal == (from == std::string::npos ? 0 : value_of(m.entry, from)), "input's number");
        }
    } catch (const fuzz::ProgramEnded&) {
        fuzz::fail("input waited past its Enter");
    }
    check_pending(codes, m.consumed);
    // Only the field is drawn: its rows, from x to the cursor's cell after the longest text.
    const int longest = op == 2 ? int(capacity) : 30;
    const fuzz::Rect field{x, x + 4 * longest + 4, y, y + 6};
    static const std::vector<uint8_t> blank(64000, 0x77);
    fuzz::check(fuzz::same_outside(screen.data(), blank.data(), {field}), "input drew outside its field");
    for (int py = std::max(field.y0, 0); py < std::min(field.y1, 200); ++py)
        for (int px = std::max(field.x0, 0); px < std::min(field.x1, 320); ++px) {
            const UINT8 p = screen[size_t(py) * 320 + size_t(px)];
            fuzz::check(p == 0x77 || p == col || p == col2, "input drew in another colour");
        }
    return 0;
}
