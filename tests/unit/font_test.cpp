// The 3 x 5 font: glyph table, print metrics, numbers, and line entry on the display.
#include "font/FONT.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/GRAFIK2.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"

namespace {

// Ink, erase and background differ from each other and from 0, so a pixel's value tells which step
// wrote it last.
constexpr UINT8 kInk = 15;
constexpr UINT8 kErase = 3;
constexpr UINT8 kBackground = 0x55;

// Offset y * 320 + x into the display bytes, returned by reference so a test can also paint its
// expected picture. Nothing checks the range: x = 320 would name the first pixel of the next row.
UINT8& pixel(int x, int y) { return pc::machine().vga.memory[y * 320 + x]; }

void fill_display(UINT8 colour) { pc::machine().vga.memory.fill(colour); }

// The rectangle as text rows: '#' for `ink`, '.' for anything else.
std::vector<std::string> picture(int x, int y, int w, int h, UINT8 ink = kInk) {
    std::vector<std::string> rows;
    for (int r = 0; r < h; r++) {
        std::string row;
        for (int c = 0; c < w; c++) row += pixel(x + c, y + r) == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Gives a table glyph in the same '#' and '.' form as picture, so the two compare directly. Tests
// that use it check where and how a glyph lands; GlyphsMatchTheirDrawings pins the shapes
// themselves.
std::vector<std::string> glyph_rows(int g) {
    std::vector<std::string> rows;
    for (int k = 0; k < 5; k++) {
        std::string row;
        for (int l = 0; l < 3; l++) row += tecken[g][k][l] ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

// Paired with a picture check, this shows that nothing was drawn outside the rectangle looked at.
int count_pixels_not(UINT8 colour) {
    int n = 0;
    for (UINT8 p : pc::machine().vga.memory) n += p != colour;
    return n;
}

// Returned by value, so the snapshot stays as it is while later drawing changes the display.
std::array<UINT8, 64000> display_copy() { return pc::machine().vga.memory; }

class Font : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
};

TEST_F(Font, CharacterOrderHasTheFiftyOneCharacters) {
    // The explicit length 51 means the table needs no terminating zero for this comparison.
    EXPECT_EQ(std::string(teckenord, 51), "abcdefghijklmnopqrstuvwxyz(),.?:1234567890!/*-+<>=%");
}

TEST_F(Font, GlyphsMatchTheirDrawings) {
    struct Case {
        int index;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0, {".#.", "#.#", "###", "#.#", "#.#"}},   // a
        {6, {"###", "#..", "#.#", "#.#", "###"}},   // g
        {16, {"###", "#.#", "#.#", "###", ".##"}},  // q
        {22, {"#.#", "#.#", "#.#", "###", "#.#"}},  // w
        {28, {"...", "...", "...", ".#.", "#.."}},  // ,
        {30, {"##.", "..#", ".#.", "...", ".#."}},  // ?
        {35, {"#..", "#.#", "###", "..#", "..#"}},  // 4
        {41, {".#.", "#.#", "#.#", "#.#", ".#."}},  // 0
        {44, {"...", "#.#", ".#.", "#.#", "..."}},  // *
        {50, {"#.#", "..#", ".#.", "#..", "#.#"}},  // %
    };
    // The index is the character's position in teckenord: letters take 0 to 25, '1' is 32, '0'
    // comes after '9' at 41, and '%' is last at 50.
    for (const Case& c : cases) EXPECT_EQ(glyph_rows(c.index), c.rows) << "glyph " << c.index;

    for (int g = 0; g < 51; g++)
        for (int k = 0; k < 5; k++)
            for (int l = 0; l < 3; l++) ASSERT_TRUE(tecken[g][k][l] == 0 || tecken[g][k][l] == 1);
}

TEST_F(Font, EveryCharacterDrawsItsOwnGlyph) {
    // Each character takes a cell of 4 pixels, so glyph g starts at 2 + 4 * g. The last, at 202,
    // still ends well inside the row.
    print(2, 10, std::string(teckenord, 51).c_str(), kInk, VGA);
    for (int g = 0; g < 51; g++) {
        // The comma is drawn one row below the others, so its rectangle is read one row lower.
        const int drop = teckenord[g] == ',' ? 1 : 0;
        EXPECT_EQ(picture(2 + 4 * g, 10 + drop, 3, 5), glyph_rows(g)) << "glyph " << g;
    }
}

TEST_F(Font, NeighbouringGlyphsKeepOneBlankColumn) {
    print(0, 0, "ab", kInk, VGA);
    const std::vector<std::string> expected = {
        ".#..##..", "#.#.#.#.", "###.##..", "#.#.#.#.", "#.#.##..", "........",
    };
    EXPECT_EQ(picture(0, 0, 8, 6), expected);
    // "a" and "b" have ten set pixels each. The total shows that nothing lies outside the 8 x 6
    // rectangle.
    EXPECT_EQ(count_pixels_not(0), 10 + 10);
}

TEST_F(Font, SpaceAdvancesWithoutDrawing) {
    print(0, 0, "a b", kInk, VGA);
    EXPECT_EQ(picture(4, 0, 4, 5), std::vector<std::string>(5, "...."));
    // The "b" is the third character, so it starts at 2 * 4 = 8 although the space drew nothing.
    EXPECT_EQ(picture(8, 0, 3, 5), glyph_rows(1));
}

TEST_F(Font, CommaHangsOnePixelLower) {
    print(10, 20, ",", kInk, VGA);
    // The comma's set pixels are in glyph rows 3 and 4. With the extra pixel of drop, row 3 lands
    // on 20 + 3 + 1 = 24 and row 4 on 25.
    EXPECT_EQ(pixel(11, 24), kInk);
    EXPECT_EQ(pixel(10, 25), kInk);
    EXPECT_EQ(count_pixels_not(0), 2);
}

TEST_F(Font, CharactersOutsideTheFontDrawPercent) {
    // Upper case, a line break and codes from 0x80 up have no glyph of their own. Where char is
    // signed the last two are negative, so they must not be used as an index.
    for (const char* text : {"%", "A", "_", "\\", ";", "\n", "{", "\x80", "\xff"}) {
        // Each text needs an empty display, since the count of 7 below is the set pixels of a
        // single percent glyph.
        headless::reset();
        print(5, 5, text, kInk, VGA);
        EXPECT_EQ(picture(5, 5, 3, 5), glyph_rows(50)) << "code " << int(UINT8(text[0]));
        EXPECT_EQ(count_pixels_not(0), 7);
    }
}

TEST_F(Font, EmptyTextDrawsNothing) {
    print(0, 0, "", kInk, VGA);
    EXPECT_EQ(count_pixels_not(0), 0);
}

TEST_F(Font, OnlyTheGlyphsSetPixelsAreWritten) {
    fill_display(kBackground);
    print(0, 0, "o", 200, VGA);
    EXPECT_EQ(picture(0, 0, 3, 5, 200), glyph_rows(14));
    // The hole in the "o" keeps the old colour: a glyph's zero cells are skipped, not painted
    // black. The outline accounts for the 12 changed pixels.
    EXPECT_EQ(pixel(1, 1), kBackground);
    EXPECT_EQ(count_pixels_not(kBackground), 12);
}

TEST_F(Font, DrawsOnTheSurfaceItIsGiven) {
    UINT8* base = nullptr;
    const UINT16 seg = dos_allocmem(64000, &base);
    ASSERT_NE(seg, 0);
    print(3, 4, "l", kInk, seg);
    // The display must stay empty, which shows that the segment argument chooses the target.
    EXPECT_EQ(count_pixels_not(0), 0);
    // Top left and bottom right pixels of the "l" drawn at (3, 4): the first at row 4, column 3,
    // the second at row 4 + 4, column 3 + 2.
    EXPECT_EQ(base[4 * 320 + 3], kInk);
    EXPECT_EQ(base[8 * 320 + 5], kInk);
    dos_freemem(base);
}

TEST_F(Font, PixelsOffTheSurfaceAreDropped) {
    // "a" at column 318: its right column would fall off the row and must not wrap.
    print(318, 0, "a", kInk, VGA);
    EXPECT_EQ(picture(318, 0, 2, 5), (std::vector<std::string>{".#", "#.", "##", "#.", "#."}));
    // Column 320 of row y has the same offset as column 0 of row y + 1, so wrapped pixels would
    // show here. Six rows are read because a wrap from glyph row 4 lands in row 5.
    EXPECT_EQ(picture(0, 0, 4, 6), std::vector<std::string>(6, "...."));

    headless::reset();
    // Only the glyph's last column (x = 0) and first three rows (y = 197 to 199) are on the
    // surface. That column reads '.', '#', '#' from the top, hence two pixels.
    print(-2, 197, "a", kInk, VGA);
    EXPECT_EQ(picture(0, 197, 1, 3), (std::vector<std::string>{".", "#", "#"}));
    EXPECT_EQ(count_pixels_not(0), 2);
}

// The plain form of print: every glyph pixel through Putpixel.
void reference_print(INT16 x, INT16 y, const std::string& text, UINT8 col, UINT16 where) {
    // Serves as the yardstick for print in the random test. It does no clipping itself and relies
    // on Putpixel to drop pixels outside the surface or past the end of a short block.
    INT16 penx = x;
    for (char c : text) {
        int g = 50;
        // The search stops before index 50 because that is '%' itself, which is also the fallback:
        // a real '%' and an unknown character both end with g = 50.
        for (int j = 0; j < 50; j++)
            if (teckenord[j] == c) {
                g = j;
                break;
            }
        const INT16 plus = c == ',' ? 1 : 0;
        if (c != ' ')
            for (INT16 k = 0; k < 5; k++)
                for (INT16 l = 0; l < 3; l++)
                    if (tecken[g][k][l]) Putpixel(penx + l, y + k + plus, col, where);
        // The pen moves for every character, the space and unknown ones included.
        penx += 4;
    }
}

TEST_F(Font, RandomTextsAnywhereDrawAsPixelByPixel) {
    UINT8* small = nullptr;
    const UINT16 small_seg = dos_allocmem(5000, &small);  // a block shorter than a surface
    ASSERT_NE(small_seg, 0);
    // A fixed seed repeats the same sequence of texts and places in each run with the same C
    // library.
    std::srand(7);
    for (int n = 0; n < 2000; n++) {
        std::string text;
        // Codes run from 1 to 255. A zero would end the text early for print, which takes a C
        // string, but not for reference_print, which takes the std::string.
        for (int i = std::rand() % 12; i > 0; i--) text += static_cast<char>(1 + std::rand() % 255);
        const INT16 x = static_cast<INT16>(std::rand() % 400 - 40);
        // Mostly near the surface, -20 to 219, so that many texts are cut at an edge. Each seventh
        // y may be any 16-bit value, to catch sums that overflow.
        const INT16 y = static_cast<INT16>(n % 7 == 0 ? std::rand() % 65536 - 32768 : std::rand() % 240 - 20);
        const UINT16 where = n % 3 == 0 ? small_seg : VGA;
        SCOPED_TRACE(testing::Message() << "x " << x << " y " << y << " on " << where);

        // Both targets are repainted before each of the two drawings and both are compared
        // afterwards, so a write to the wrong one is noticed as well.
        fill_display(kBackground);
        std::memset(small, kBackground, 5000);
        reference_print(x, y, text, kInk, where);
        const auto expected = display_copy();
        const std::vector<UINT8> expected_small(small, small + 5000);

        fill_display(kBackground);
        std::memset(small, kBackground, 5000);
        print(x, y, text.c_str(), kInk, where);
        ASSERT_TRUE(display_copy() == expected);
        ASSERT_TRUE(std::vector<UINT8>(small, small + 5000) == expected_small);
    }
    dos_freemem(small);
}

TEST_F(Font, NumbersPrintAsTheirDecimalText) {
    struct Case {
        bool is_long;
        INT32 value;
        const char* text;
    };
    // The extremes of both widths are here. -2147483648 is written as a subtraction because
    // 2147483648 alone does not fit a 32-bit int.
    const Case cases[] = {
        {false, -42, "-42"},
        {false, 0, "0"},
        {false, -32768, "-32768"},
        {false, 32767, "32767"},
        {true, 100000, "100000"},
        {true, -2147483647 - 1, "-2147483648"},
        {true, 2147483647, "2147483647"},
        {true, -1, "-1"},
        {true, 9, "9"},
    };
    for (const Case& c : cases) {
        headless::reset();
        // The text form gives the expected picture, so this test rests on the character tests
        // above.
        print(7, 30, c.text, kInk, VGA);
        const auto expected = display_copy();

        headless::reset();
        // The argument's type picks the overload: the INT32 goes to the long form, the cast to
        // INT16 to the short one.
        if (c.is_long) print(7, 30, c.value, kInk, VGA);
        else print(7, 30, static_cast<INT16>(c.value), kInk, VGA);
        EXPECT_TRUE(display_copy() == expected) << c.text;
    }
}

TEST_F(Font, MinusFortyTwoPlacesItsGlyphsFourApart) {
    print(10, 10, static_cast<INT16>(-42), kInk, VGA);
    // '-' is glyph 45, '4' is 35 and '2' is 33; the cell after the last digit stays blank.
    EXPECT_EQ(picture(10, 10, 3, 5), glyph_rows(45));
    EXPECT_EQ(picture(14, 10, 3, 5), glyph_rows(35));
    EXPECT_EQ(picture(18, 10, 3, 5), glyph_rows(33));
    EXPECT_EQ(picture(22, 10, 4, 5), std::vector<std::string>(5, "...."));
}

// ---- line entry ----

std::string input_text(int x, int y, UINT16 capacity = 40) {
    // One byte more than input is told about. That last '@' must survive, or input wrote past its
    // capacity.
    std::vector<char> buffer(capacity + 1, '@');
    char* text = buffer.data();
    input(x, y, text, kInk, kErase, capacity);
    EXPECT_EQ(text, buffer.data());
    EXPECT_EQ(buffer[capacity], '@') << "written past the buffer";
    // With capacity 0 there is no room even for a terminator, so the buffer must not be read as a
    // string.
    return capacity > 0 ? std::string(text) : std::string();
}

INT16 input_number(int x = 10, int y = 10) {
    // A start value that no case expects, so an entry that left tal untouched would be seen; Enter
    // alone must store 0.
    INT16 tal = 12345;
    input(x, y, tal, static_cast<INT8>(kInk), static_cast<INT8>(kErase));
    return tal;
}

TEST_F(Font, NumberEntry) {
    struct Case {
        std::vector<int> keys;
        INT16 expected;
    };
    auto keys = [](const std::string& s) { return std::vector<int>(s.begin(), s.end()); };
    // Values keep their low 16 bits: 70000 - 65536 = 4464 and 40000 - 65536 = -25536. "1 2" gives
    // 1 because the space is taken into the text and ends the number, while '!' and '%' are
    // refused at the keyboard and leave 12 whole.
    const Case cases[] = {
        {{}, 0},
        {keys("12"), 12},
        {keys("-5"), -5},
        {keys("+7"), 7},
        {keys(" 3"), 3},
        {keys("12ab"), 12},
        {keys("1 2"), 1},
        {keys("xyz"), 0},
        {keys("-"), 0},
        {keys("70000"), 4464},
        {keys("40000"), -25536},
        {keys("-40000"), 25536},
        {keys("4294967297"), 1},  // wraps in 32 bits first
        {{'1', '!', '%', 9, 27, 0x80, 0xFF, '2'}, 12},
        {{'1', '2', '3', 8, 8, '4'}, 14},
    };
    for (const Case& c : cases) {
        headless::reset();
        for (int k : c.keys) headless::push_keys({k});
        headless::push_keys({13});
        EXPECT_EQ(input_number(), c.expected) << std::string(c.keys.begin(), c.keys.end());
        // All keys must be consumed, refused ones and the Enter included.
        EXPECT_TRUE(pc::machine().keyboard.codes.empty());
    }
}

TEST_F(Font, TextEntry) {
    struct Case {
        std::vector<int> keys;
        const char* expected;
    };
    // What may be typed is not what the font can draw: '@' and 'A' are accepted though they have
    // no glyph, while '!' and '%' are refused though they have one. Extra backspaces on an empty
    // text do nothing.
    const Case cases[] = {
        {{}, ""},
        {{'a', ' ', 'b'}, "a b"},
        {{'A', '@', '[', ']', '^', '_', '`', '(', 'z'}, "A@[]^_`(z"},
        {{'!', '"', '#', '%', '\'', '{', '|', '}', '~', 9, 27, 0x7F, 0x80, 0xE5}, ""},
        {{'a', 'b', 8}, "a"},
        {{8, 8, 'a', 8, 8, 'b'}, "b"},
        {{0, 72}, "H"},  // an extended key's two codes, each taken by itself
    };
    for (const Case& c : cases) {
        headless::reset();
        for (int k : c.keys) headless::push_keys({k});
        headless::push_keys({13});
        EXPECT_EQ(input_text(10, 10), c.expected);
    }
}

TEST_F(Font, EnterEndsTheEntryAndLeavesLaterKeysQueued) {
    headless::type("ab\rcd");
    EXPECT_EQ(input_text(0, 0), "ab");
    // The 'c' and 'd' behind the Enter are still there for the next reader.
    EXPECT_EQ(pc::machine().keyboard.codes.size(), 2u);
}

TEST_F(Font, EchoIsThePrintedTextWithTheCursorErased) {
    fill_display(kBackground);
    headless::type("a,A\r");
    EXPECT_EQ(input_text(20, 30), "a,A");
    const auto entered = display_copy();

    headless::reset();
    fill_display(kBackground);
    print(20, 30, "a,A", kInk, VGA);
    // The cursor stood at four places, before each character and after the last, and was painted
    // over each time. It covers columns 1 to 3 of a cell in row 35, so the comma's tail at (24,
    // 35) lies between two cursors and survives.
    for (int pos = 0; pos <= 3; pos++)
        for (int i = 1; i <= 3; i++) pixel(20 + 4 * pos + i, 35) = kErase;
    EXPECT_TRUE(display_copy() == entered);
}

TEST_F(Font, BackspaceOnAnEmptyFieldOnlyShowsTheCursorAgain) {
    fill_display(kBackground);
    headless::push_keys({8, 8, 13});
    EXPECT_EQ(input_text(20, 30), "");
    // Only the cursor's three pixels, x 21 to 23, have changed, and they end in the erase colour.
    EXPECT_EQ(picture(20, 35, 5, 1, kErase), std::vector<std::string>{".###."});
    EXPECT_EQ(count_pixels_not(kBackground), 3);
}

TEST_F(Font, BackspaceClearsTheFieldAndReprints) {
    fill_display(kBackground);
    headless::type("ab\b\r");
    EXPECT_EQ(input_text(20, 30), "a");

    // Rectangle 8 x 6 from (20, 30) in the erase colour, "a" printed again on it.
    for (int r = 0; r < 6; r++)
        for (int c = 0; c < 8; c++) {
            const bool ink = c < 3 && r < 5 && tecken[0][r][c] == 1;
            EXPECT_EQ(pixel(20 + c, 30 + r), ink ? kInk : kErase) << c << "," << r;
        }
    // Just right of, below and left of the rectangle, the background must be untouched.
    EXPECT_EQ(pixel(28, 30), kBackground);
    EXPECT_EQ(pixel(20, 36), kBackground);
    EXPECT_EQ(pixel(19, 30), kBackground);
}

// While input waits for a key the cursor stands in the ink colour under the next cell. The
// headless machine ends the process when no key can come, so the check runs at that exit.
void show_cursor_row_at_exit() {
    std::string row;
    for (int c = 20; c < 29; c++) row += pixel(c, 35) == kInk ? '#' : pixel(c, 35) == kErase ? 'e' : '.';
    fprintf(stderr, "cursor row [%s]\n", row.c_str());
}

TEST_F(Font, CursorWaitsUnderTheNextCell) {
    // The statement runs in a child process, so the exit handler and the exit code 2 belong to it.
    // After the backspace columns 20 to 24 hold the erase colour and the cursor for cell 1 stands
    // at 25 to 27.
    EXPECT_EXIT(
        {
            fill_display(kBackground);
            headless::type("ab\b");
            atexit(show_cursor_row_at_exit);
            input_text(20, 30);
        },
        ::testing::ExitedWithCode(2), "cursor row \\[eeeee###\\.\\]");
}

TEST_F(Font, NumberFormPassesItsColoursOnAsBytes) {
    headless::push_keys({'7', 13});
    INT16 tal = 0;
    // Both colours are negative as INT8. They must reach the display as 0xF0 and 0x81, with no
    // sign carried along.
    input(0, 0, tal, static_cast<INT8>(0xF0), static_cast<INT8>(0x81));
    EXPECT_EQ(tal, 7);
    EXPECT_EQ(picture(0, 0, 3, 5, 0xF0), glyph_rows(38));
    // The two cursor places, before and after the '7', are left in the erase colour.
    EXPECT_EQ(picture(0, 5, 8, 1, 0x81), std::vector<std::string>{".###.###"});
}

TEST_F(Font, AFullBufferIgnoresFurtherCharacters) {
    headless::type("abcdef\r");
    // Capacity counts the terminator, so 4 leaves room for three characters, and the refused "d"
    // is not drawn either.
    EXPECT_EQ(input_text(0, 0, 4), "abc");
    EXPECT_EQ(picture(12, 0, 4, 5), std::vector<std::string>(5, "...."));

    headless::reset();
    // Refused characters leave no trace: the backspace removes the 'c', not an 'f', and frees one
    // place for the 'x'.
    headless::type("abcdef\bx\r");
    EXPECT_EQ(input_text(0, 0, 4), "abx");

    // Neither capacity has room for a character, so the letters are ignored and the backspace
    // finds an empty field.
    for (UINT16 capacity : {1, 0}) {
        headless::reset();
        headless::type("ab\b\r");
        EXPECT_EQ(input_text(0, 0, capacity), "");
        EXPECT_EQ(count_pixels_not(0), 3) << "only the erased cursor, capacity " << capacity;
    }
}

TEST_F(Font, NumberFormTakesTwentyNineCharacters) {
    headless::type(std::string(35, '1') + "\r");
    // Twenty-nine ones, wrapped in 32 bits, then the low 16 bits.
    UINT32 value = 0;
    // Unsigned arithmetic wraps modulo 2 to the 32nd, which gives the expected value without
    // undefined overflow.
    for (int i = 0; i < 29; i++) value = value * 10 + 1;
    EXPECT_EQ(input_number(0, 0), static_cast<INT16>(static_cast<UINT16>(value)));
    // The 29th one sits in cell 28, and cell 29 is blank, so the six further keys were not echoed.
    EXPECT_EQ(picture(4 * 28, 0, 3, 5), glyph_rows(32));
    EXPECT_EQ(picture(4 * 29, 0, 3, 5), std::vector<std::string>(5, "..."));
}

TEST_F(Font, EntryStopsAtTheRightEdge) {
    struct Case {
        int x;
        const char* expected;
    };
    // The last accepted glyph's right column is at most 319.
    for (const Case& c : {Case{300, "abcde"}, Case{301, "abcde"}, Case{302, "abcd"}, Case{318, ""}}) {
        headless::reset();
        headless::type("abcdefg\r");
        EXPECT_EQ(input_text(c.x, 40), c.expected) << "x " << c.x;
        // Here '#' stands for colour 0, the empty display. Glyph or cursor pixels running past
        // column 319 would appear at the left edge one row down.
        EXPECT_EQ(picture(0, 40, 4, 7, 0), std::vector<std::string>(7, "####"))
            << "wrapped into the next row at x " << c.x;
    }
}

}  // namespace
