// The graphics library on the headless machine: display and virtual screens, blitters,
// boxes, palette, resource files and the fatal-error exit.
#include "graphics/GRAFIK2.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Direct access to the display bytes, independent of the clip window and of the library functions
// being tested.
UINT8* display() { return pc::machine().vga.memory.data(); }

// Brace order is both x bounds, then both y bounds. Whether a bound itself is drawn on depends on
// the blitter; see BlittersCutToTheWindow.
struct Window {
    INT16 xmin, xmax, ymin, ymax;
};
constexpr Window kFullWindow{0, 319, 0, 199};
// Its bounds lie away from the display's edges, so a cut at the window can be told from a cut at
// the surface.
constexpr Window kMapWindow{9, 309, 24, 174};

// The blitters take their bounds from these globals and not from arguments, so a window stays in
// force until the next assignment.
void set_window(Window w) {
    Xmin = w.xmin;
    Xmax = w.xmax;
    Ymin = w.ymin;
    Ymax = w.ymax;
}

class Grafik2 : public ::testing::Test {
protected:
    // Runs before each test's body, so a window or a display left by an earlier test has no
    // effect.
    void SetUp() override {
        headless::reset();
        set_window(kFullWindow);
    }

private:
    // As a member it is constructed before SetUp assigns the globals and destroyed after the test
    // body has ended.
    support::EditorGlobals globals_;
};

// A test that works with files in a fresh folder of its own as the working directory.
class Grafik2Files : public Grafik2 {
protected:
    // Creates the parent folder first, since an ofstream does not. Paths are relative to the
    // temporary working directory.
    static void write(const std::string& path, const std::vector<UINT8>& bytes) {
        if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<UINT8> read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<UINT8> pattern(size_t n, unsigned seed = 0) {
        std::vector<UINT8> v(n);
        // Values run from 1 to 251 and never hit 0, so file bytes can be told from a zero-filled
        // rest. The period of 251 does not line up with powers of two, so data shifted by such a
        // step shows. The seed gives files with different contents.
        for (size_t i = 0; i < n; ++i) v[i] = UINT8((i * 7 + seed) % 251 + 1);
        return v;
    }

private:
    support::TempDir dir_{"grafik2"};
    // Declared after dir_ because it needs that path. Members are destroyed in reverse, so this
    // one goes first, while the folder's object still exists.
    support::WorkingDir in_dir_{dir_.path()};
};

// ---- display and virtual screens ----

TEST(Grafik2Start, ClipWindowStartsAsTheWholeSurface) {
    // Other tests assign the window, so look at it in a freshly started process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The condition is evaluated in the child, and its exit code carries the answer back. The test
    // uses no fixture, because SetUp would assign the very window it wants to see untouched.
    EXPECT_EXIT(std::exit(Xmin == 0 && Xmax == 319 && Ymin == 0 && Ymax == 199 ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(Grafik2, ModeSwitchesGoThroughTheBios) {
    SetMCGA();
    EXPECT_TRUE(pc::machine().vga.graphics);
    SetText();
    EXPECT_FALSE(pc::machine().vga.graphics);
}

TEST_F(Grafik2, ClsCoversTheWholeSurfaceWhateverTheWindow) {
    // A window smaller than the surface, so that a Cls which obeyed it would leave a border.
    set_window(kMapWindow);
    Cls(0x5A, VGA);
    for (size_t i = 0; i < 64000; ++i) ASSERT_EQ(display()[i], 0x5A) << i;
}

TEST_F(Grafik2, VirtualScreenHasTwoNamesFourBytesApart) {
    UINT8* vrt = nullptr;
    UINT16 virt = 0;
    SetUpVirtual(vrt, virt);
    ASSERT_NE(vrt, nullptr);
    ASSERT_NE(virt, VGA);
    // The default screen is 64000 pixels plus 4 bytes in front. The handle names the start of the
    // block, the pointer the byte 4 further on.
    EXPECT_EQ(segment_size(virt), 64004u);
    UINT8* surface = segment_base(virt);
    EXPECT_EQ(vrt, surface + 4);
    for (size_t i = 0; i < 64004; ++i) ASSERT_EQ(surface[i], 0) << i;

    // A colour other than 0, so the zeros expected after the flip must have come from the virtual
    // screen.
    Cls(9, VGA);
    vrt[0] = 77;
    // Flip copies from the start of the block, not from vrt, so vrt[0] arrives at display byte 4.
    Flip(virt, VGA);
    EXPECT_EQ(display()[4], 77);  // pixel (4, 0)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(display()[x], 0) << x;
    EXPECT_EQ(display()[63999], 0);

    UINT8* kept = vrt;
    ShutDown(vrt);
    // ShutDown releases the block but leaves the caller's pointer as it was. From here vrt points
    // at released memory and may only be compared.
    EXPECT_EQ(vrt, kept);
    EXPECT_EQ(segment_base(virt), nullptr);
}

TEST_F(Grafik2, FlipToTheDisplayTellsWhichRowsChanged) {
    UINT8* vrt = nullptr;
    UINT16 virt = 0;
    SetUpVirtual(vrt, virt);
    UINT8* surface = segment_base(virt);
    std::srand(3);
    // Random contents make it unlikely that a byte copied to the wrong place goes unnoticed.
    for (size_t i = 0; i < 64004; ++i) surface[i] = static_cast<UINT8>(std::rand());
    Flip(virt, VGA);
    pc::Vga& vga = pc::machine().vga;
    ASSERT_TRUE(std::equal(display(), display() + 64000, surface));
    // Discards the changes reported so far, so that each case below sees only its own flip.
    vga.take_changes();

    struct Case {
        std::vector<size_t> bytes;  // of the surface, changed before the flip
        int top, bottom;            // rows the display then reports, none when top > bottom
    };
    // The display reports one span of rows, not a list: changes in rows 5 and 190 give 5 to 190.
    // Bytes 319 and 320 are neighbours in memory but lie in rows 0 and 1.
    const Case cases[] = {
        {{}, 200, -1},               // the same frame again: nothing changed
        {{57 * 320 + 100}, 57, 57},  // one pixel
        {{319, 320}, 0, 1},          // the two sides of a row's end
        {{63999}, 199, 199},         // the last pixel, past the last whole 64-byte step
        {{5 * 320, 190 * 320 + 7}, 5, 190},
    };
    for (const Case& c : cases) {
        // XOR with a value other than 0 always alters the byte, whatever the random contents were.
        for (size_t b : c.bytes) surface[b] ^= 0x5A;
        Flip(virt, VGA);
        const pc::Vga::Changes got = vga.take_changes();
        EXPECT_FALSE(got.anywhere);
        EXPECT_EQ(got.top, c.top) << (c.bytes.empty() ? 0 : c.bytes[0]);
        EXPECT_EQ(got.bottom, c.bottom) << (c.bytes.empty() ? 0 : c.bytes[0]);
        ASSERT_TRUE(std::equal(display(), display() + 64000, surface));
    }

    // A pointer to display memory may write anywhere.
    Putpixel(1, 1, 1, VGA);
    // The first call reports the write and also clears the record, so the second has nothing left
    // to tell.
    EXPECT_TRUE(vga.take_changes().anywhere);
    EXPECT_TRUE(vga.take_changes().none());
    ShutDown(vrt);
}

TEST_F(Grafik2, WholeSurfaceOperationsStayInsideASmallVirtualScreen) {
    UINT8* small = nullptr;
    UINT16 handle = 0;
    SetUpVirtual(small, handle, 100);
    // The 4 bytes in front are added to a requested size as well: 100 becomes 104.
    ASSERT_EQ(segment_size(handle), 104u);

    Cls(3, handle);
    for (int i = 0; i < 104; ++i) ASSERT_EQ(segment_base(handle)[i], 3) << i;

    // A second colour on the display shows where the copy ends: byte 103 is the last to change and
    // byte 104 keeps its 8.
    Cls(8, VGA);
    Flip(handle, VGA);
    for (int i = 0; i < 104; ++i) ASSERT_EQ(display()[i], 3) << i;
    EXPECT_EQ(display()[104], 8);

    // The other direction is limited by the target: only the 104 bytes that fit are copied, though
    // the display has 64000.
    Flip(VGA, handle);
    EXPECT_EQ(segment_base(handle)[103], 3);

    Putpixel(104, 0, 1, handle);  // past the block: nothing
    Putpixel(103, 0, 1, handle);
    EXPECT_EQ(segment_base(handle)[103], 1);
    ShutDown(small);
}

TEST_F(Grafik2, BlitterDropsRowsPastASmallVirtualScreen) {
    UINT8* small = nullptr;
    UINT16 handle = 0;
    // With the 4 bytes in front the block has 638 bytes: all of row 0, and columns 0 to 317 of row
    // 1.
    SetUpVirtual(small, handle, 640 - 4 - 2);  // two rows of 320 less two bytes
    std::array<UINT8, 16> sprite;
    sprite.fill(6);
    Put_SolidSprite(0, 0, sprite.data(), 4, 4, handle);
    Put_TransSprite(300, 0, sprite.data(), 4, 4, handle);
    Put_ReverseTransSprite(316, 0, sprite.data(), 4, 4, handle);
    const UINT8* s = segment_base(handle);
    EXPECT_EQ(s[320], 6);        // row 1 of the first sprite fits
    EXPECT_EQ(s[320 + 300], 6);  // so does the second's
    EXPECT_EQ(s[319], 6);        // the third fits only in row 0
    // Row 1 of this sprite would take bytes 636 to 639. Two of them exist, yet byte 636 stays 0: a
    // row that does not fit whole is dropped, not shortened.
    EXPECT_EQ(s[320 + 316], 0);
    ShutDown(small);
}

TEST_F(Grafik2, VirtualScreenWithoutMemoryExitsSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The 4 extra bytes take this size past 32 bits; a sum that wrapped would ask for 2 bytes and
    // succeed. The pattern ^$ requires that nothing is written to stderr.
    EXPECT_EXIT(
        {
            headless::reset();
            UINT8* p = nullptr;
            UINT16 h = 0;
            SetUpVirtual(p, h, 0xFFFFFFFEu);
        },
        ::testing::ExitedWithCode(1), "^$");
}

TEST_F(Grafik2, PutpixelLastByteAndOutsideTheSurface) {
    Putpixel(319, 199, 42, VGA);
    EXPECT_EQ(display()[63999], 42);
    Putpixel(4, 2, 43, VGA);
    // 2 * 320 + 4 = 644.
    EXPECT_EQ(display()[644], 43);

    const auto before = pc::machine().vga.memory;
    // Each coordinate must be checked by itself: (320, 0) has a valid offset, that of pixel (0,
    // 1), but must not be drawn there.
    for (auto [x, y] :
         std::vector<std::pair<UINT16, UINT16>>{{320, 0}, {0, 200}, {320, 199}, {65535, 65535}, {100, 205}})
        Putpixel(x, y, 99, VGA);
    EXPECT_EQ(pc::machine().vga.memory, before);
}

TEST_F(Grafik2, FlipOntoItselfChangesNothing) {
    // Values that change from byte to byte, so a copy that disturbed its own source would show.
    for (size_t i = 0; i < 64000; ++i) display()[i] = UINT8(i * 13);
    const auto before = pc::machine().vga.memory;
    Flip(VGA, VGA);
    EXPECT_EQ(pc::machine().vga.memory, before);
}

TEST_F(Grafik2, WaitRetraceReturnsAtTheStartOfTheNextRetrace) {
    // Brings the machine to the start of a retrace, the state each round of the loop expects and
    // leaves behind.
    WaitRetrace();
    for (bool seen_start : {true, false, true, false}) {
        SCOPED_TRACE(seen_start);
        ASSERT_TRUE(pc::backend().retrace_now());
        // Unseen: the retrace began while the program was busy elsewhere.
        pc::machine().last_retrace_bit = seen_start;
        // The count must rise by exactly one whether or not the current retrace was already
        // noticed: the wait neither returns early nor skips a frame.
        const uint64_t before = headless::frames();
        WaitRetrace();  // during a retrace: that one passes, the next begins
        EXPECT_EQ(headless::frames(), before + 1);
        EXPECT_TRUE(pc::backend().retrace_now());
        EXPECT_TRUE(pc::machine().last_retrace_bit);
    }
}

// ---- blitters ----

using Blitter = void (*)(INT16, INT16, UINT8*, UINT16, UINT16, UINT16);

// Sprite bytes that are unique per position, never 31 and never the background.
constexpr UINT8 kBackground = 255;
// Values run from 1 to 201: index 30 would give 31, the transparent colour, and gets 201 instead.
// A transparent blitter therefore draws every byte of these sprites.
UINT8 sprite_byte(int index) {
    const UINT8 v = UINT8(1 + index % 200);
    return v == 31 ? 201 : v;
}

// Columns and rows are counted in the sprite's own data, before any mirroring. Zero cols and rows
// mean that nothing may be drawn.
struct BlitCase {
    const char* name;
    Blitter blit;
    bool mirrored;
    Window window;
    INT16 x, y;
    UINT16 bredd, hojd;
    int col0, cols;  // sprite columns drawn
    int row0, rows;  // sprite rows drawn
};

TEST_F(Grafik2, BlittersCutToTheWindow) {
    const Blitter T = Put_TransSprite, R = Put_ReverseTransSprite, S = Put_SolidSprite;
    // Left and top bounds are drawn on, the bottom one is not: from y = 170 with Ymax 174, four
    // rows appear. The right bound differs. Trans and solid stop before it, so x = 295 with Xmax
    // 309 shows 14 columns; reverse includes it and shows 15. Left cut: from x = -5 the first
    // visible column is 14, as -5 + 14 = 9.
    const BlitCase cases[] = {
        {"trans wholly right", T, false, kMapWindow, 309, 100, 10, 10, 0, 0, 0, 0},
        {"trans wholly left", T, false, kMapWindow, -11, 100, 20, 10, 0, 0, 0, 0},
        {"reverse wholly left", R, true, kMapWindow, -11, 100, 20, 10, 0, 0, 0, 0},
        {"reverse wholly right", R, true, kMapWindow, 310, 100, 10, 10, 0, 0, 0, 0},
        {"solid wholly above", S, false, kMapWindow, 100, 4, 10, 20, 0, 0, 0, 0},
        {"trans at bottom bound", T, false, kMapWindow, 100, 174, 10, 10, 0, 0, 0, 0},
        {"reverse at bottom bound", R, true, kMapWindow, 100, 174, 10, 10, 0, 0, 0, 0},
        {"solid at bottom bound", S, false, kMapWindow, 100, 174, 10, 10, 0, 0, 0, 0},
        {"trans far away", T, false, kMapWindow, -32768, 32767, 100, 100, 0, 0, 0, 0},
        {"solid past 16 bits", S, false, kMapWindow, 32000, 100, 2000, 10, 0, 0, 0, 0},
        {"trans left cut", T, false, kMapWindow, -5, 100, 20, 20, 14, 6, 0, 20},
        {"trans right cut", T, false, kMapWindow, 295, 100, 20, 20, 0, 14, 0, 20},
        {"reverse right cut", R, true, kMapWindow, 295, 100, 20, 20, 5, 15, 0, 20},
        {"reverse left cut", R, true, kMapWindow, 0, 100, 20, 20, 0, 11, 0, 20},
        {"solid top cut", S, false, kMapWindow, 100, 20, 14, 14, 0, 14, 4, 10},
        {"trans bottom cut", T, false, kMapWindow, 100, 170, 14, 14, 0, 14, 0, 4},
        {"solid odd clipped width", S, false, kMapWindow, 5, 100, 7, 3, 4, 3, 0, 3},
        {"solid odd width inside", S, false, kMapWindow, 100, 100, 5, 3, 0, 5, 0, 3},
        {"trans corner cut", T, false, kMapWindow, 300, 20, 20, 20, 0, 9, 4, 16},
        {"trans never col 319 row 199", T, false, kFullWindow, 310, 190, 10, 10, 0, 9, 0, 9},
        {"solid never col 319 row 199", S, false, kFullWindow, 310, 190, 10, 10, 0, 9, 0, 9},
        {"reverse draws col 319 not row 199", R, true, kFullWindow, 310, 190, 10, 10, 0, 10, 0, 9},
        {"reverse 5x3 inside", R, true, kFullWindow, 100, 100, 5, 3, 0, 5, 0, 3},
        {"reverse 5x3 at 316", R, true, kFullWindow, 316, 100, 5, 3, 1, 4, 0, 3},
        {"reverse 5x3 at -2", R, true, kFullWindow, -2, 100, 5, 3, 0, 3, 0, 3},
        {"trans larger than window", T, false, {10, 30, 10, 30}, 0, 0, 40, 40, 10, 20, 10, 20},
        {"solid larger than window", S, false, {10, 30, 10, 30}, 0, 0, 40, 40, 10, 20, 10, 20},
        {"reverse larger than window", R, true, {10, 30, 10, 30}, 0, 0, 40, 40, 9, 21, 10, 20},
        {"trans zero width", T, false, kFullWindow, 0, 0, 0, 5, 0, 0, 0, 0},
        {"reverse zero width", R, true, kFullWindow, 0, 0, 0, 5, 0, 0, 0, 0},
        {"solid zero width", S, false, kFullWindow, 100, 100, 0, 5, 0, 0, 0, 0},
        {"trans zero height", T, false, kMapWindow, 100, 100, 5, 0, 0, 0, 0, 0},
        {"reverse zero height", R, true, kMapWindow, 5, 20, 5, 0, 0, 0, 0, 0},
        {"solid zero height", S, false, kMapWindow, 100, 100, 5, 0, 0, 0, 0, 0},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless::reset();
        // Painted before the case's window is set, though Cls ignores the window anyway.
        Cls(kBackground, VGA);
        set_window(c.window);
        // With zero width or height the sprite is empty, so the blitter has no byte it may read.
        std::vector<UINT8> sprite(size_t(c.bredd) * c.hojd);
        for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = sprite_byte(int(i));
        c.blit(c.x, c.y, sprite.data(), c.bredd, c.hojd, VGA);

        // The expected display is built from the table alone, pixel by pixel, with no clipping
        // code that could share an error with the blitters.
        std::array<UINT8, 64000> expected;
        expected.fill(kBackground);
        for (int r = c.row0; r < c.row0 + c.rows; ++r)
            for (int sc = c.col0; sc < c.col0 + c.cols; ++sc) {
                // Mirrored, sprite column 0 goes to the right end: 5 wide at x = 100, column 0
                // lands on 104 and column 4 on 100.
                const int sx = c.mirrored ? c.x + c.bredd - 1 - sc : c.x + sc;
                expected[size_t((c.y + r) * 320 + sx)] = sprite[size_t(r * c.bredd + sc)];
            }
        // All 64000 pixels are compared, so a stray write far from the sprite fails too.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(display()[i], expected[i]) << "pixel (" << i % 320 << ", " << i / 320 << ")";
    }
}

TEST_F(Grafik2, ReverseSpriteMirrorsEachRow) {
    UINT8 sprite[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Put_ReverseTransSprite(100, 100, sprite, 5, 3, VGA);
    const UINT8* row = display() + 100 * 320 + 100;
    // The order turns around within a row, while the rows keep theirs from top to bottom.
    EXPECT_EQ(std::vector<UINT8>(row, row + 5), (std::vector<UINT8>{5, 4, 3, 2, 1}));
    row += 320;
    EXPECT_EQ(std::vector<UINT8>(row, row + 5), (std::vector<UINT8>{10, 9, 8, 7, 6}));
}

TEST_F(Grafik2, TransparentColourIs31AndZeroIsDrawn) {
    // Inside the window (fast path) and cut at the left (clipped path).
    const UINT8 sprite[6] = {31, 0, 31, 5, 31, 0};
    // The sprite's first row is the same read from either side, so plain and mirrored blitters
    // share one expectation.
    struct {
        Blitter blit;
        INT16 x;
        std::array<int, 3> row0;  // surface columns x .. x + 2, or -1 where cut away
    } cases[] = {
        {Put_TransSprite, 10, {77, 0, 77}},        {Put_TransSprite, -1, {-1, 0, 77}},
        {Put_ReverseTransSprite, 10, {77, 0, 77}}, {Put_ReverseTransSprite, -1, {-1, 0, 77}},
        {Put_SolidSprite, 10, {31, 0, 31}},        {Put_SolidSprite, -1, {-1, 0, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        Cls(77, VGA);
        c.blit(c.x, 10, const_cast<UINT8*>(sprite), 3, 2, VGA);
        for (int i = 0; i < 3; ++i) {
            // Where x is -1, i = 0 would address the last pixel of the row above, so the cut
            // column is skipped.
            if (c.row0[size_t(i)] >= 0) {
                EXPECT_EQ(display()[10 * 320 + c.x + i], c.row0[size_t(i)]) << i;
            }
        }
        // The middle byte of the second row is 31 and stays in the middle when mirrored. Only the
        // solid blitter writes it; the others leave the 77.
        EXPECT_EQ(display()[11 * 320 + c.x + 1], c.blit == Put_SolidSprite ? 31 : 77);
    }
}

// ---- boxes, bars and distance ----

TEST_F(Grafik2, PutboxFillsRowsAsSeenFromItsPointer) {
    UINT8* vrt = nullptr;
    UINT16 virt = 0;
    SetUpVirtual(vrt, virt);
    Cls(9, virt);
    // The pointer lies 4 bytes into the block, so the box asked for at x = 127 covers 131 to 143
    // when seen from the start of the block.
    putbox(127, 180, 13, 5, 0, vrt);
    const UINT8* s = segment_base(virt);
    for (int y = 178; y < 187; ++y)
        for (int x = 128; x < 146; ++x)
            ASSERT_EQ(s[y * 320 + x], (x >= 131 && x <= 143 && y >= 180 && y <= 184) ? 0 : 9)
                << x << "," << y;

    const std::vector<UINT8> before(s, s + 64000);
    // A width or height of zero or less draws nothing, and is not taken as a large unsigned count.
    putbox(10, 10, 0, 5, 1, vrt);
    putbox(10, 10, 5, 0, 1, vrt);
    putbox(10, 10, 5, -3, 1, vrt);
    putbox(10, 10, -5, 3, 1, vrt);
    EXPECT_EQ(std::vector<UINT8>(s, s + 64000), before);
    ShutDown(vrt);
}

TEST_F(Grafik2, BoxesStayInsideTheBlockTheirPointerLiesIn) {
    // Two small screens one after the other, where the machine's memory places them so:
    // nothing of a box on the first may reach the second.
    UINT8 *small = nullptr, *next = nullptr;
    UINT16 handle = 0, next_handle = 0;
    SetUpVirtual(small, handle, 1000);
    SetUpVirtual(next, next_handle, 64000);
    Cls(5, next_handle);
    // The box asks for a whole surface, but the block ends at byte 1004, partway through its
    // fourth row.
    putbox(0, 0, 320, 200, 7, small);
    // Energy equals its maximum, so the bar has its full 320 pixels. From row 2 on it paints over
    // the box, starting at byte 4 + 640 = 644.
    put_energibox(0, 2, 10, 198, 8, 10, 320, small);
    // A pointer further into the block moves the origin but not the end that must be kept. The
    // line starts at 8 + 640 + 200 = 848, the 4 + 640 + 204 checked below.
    putbox(200, 2, 100, 1, 9, small + 4);
    const UINT8* s = segment_base(handle);
    for (int i = 4; i < 644; ++i) ASSERT_EQ(s[i], 7) << i;
    for (int i = 644; i < 1004; ++i) ASSERT_EQ(s[i], i >= 4 + 640 + 204 && i < 4 + 640 + 304 ? 9 : 8) << i;
    const UINT8* t = segment_base(next_handle);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(t[i], 5) << i;
    ShutDown(next);
    ShutDown(small);

    // A pointer into no block of the machine's is taken as a whole surface, as before.
    std::vector<UINT8> plain(64000, 1);
    // Two columns and one row are left at this corner: bytes 63998 and 63999.
    putbox(318, 199, 5, 5, 2, plain.data());
    EXPECT_EQ(plain[63998], 2);
    EXPECT_EQ(plain[63999], 2);
    EXPECT_EQ(plain[63997], 1);
}

TEST_F(Grafik2, EnergyBarRoundsTheFractionToSinglePrecision) {
    // The quotient is rounded to single precision, then multiplied and truncated: 7 / 10 becomes
    // 0.69999999, times 10 is just under 7, so 6 pixels. Rounding the product to single precision
    // as well would give 7. Energy above the maximum is not capped: 15 of 10 fills 15. A maximum
    // of zero or less, or negative energy, draws nothing.
    struct {
        INT16 energi, maxenergi, boxlangd;
        int filled;
    } cases[] = {
        {10, 10, 10, 10}, {0, 10, 10, 0},   {7, 10, 10, 6},  {9, 10, 10, 8}, {1, 10, 10, 1},
        {3, 10, 10, 3},   {7, 10, 100, 69}, {1, 3, 30, 10},  {2, 3, 30, 20}, {15, 10, 10, 15},
        {5, 0, 10, 0},    {5, -10, 10, 0},  {-1, 10, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.energi << " of " << c.maxenergi << " in " << c.boxlangd);
        Cls(0, VGA);
        put_energibox(20, 50, c.energi, 3, 7, c.maxenergi, c.boxlangd, display());
        // The scan includes a margin around the bar, so a row too many or a start too far left is
        // caught.
        for (int y = 49; y <= 53; ++y)
            for (int x = 18; x < 60; ++x) {
                const bool in = y >= 50 && y < 53 && x >= 20 && x < 20 + c.filled;
                ASSERT_EQ(display()[y * 320 + x], in ? 7 : 0) << x << "," << y;
            }
    }
}

TEST_F(Grafik2, DistanceIsTruncated) {
    // (10, 10) is 14.14 away and gives 14. In the last case the squares, 90000 and 160000, are far
    // beyond 16 bits, so the sum must be formed in a wider type.
    struct {
        INT16 x1, y1, x2, y2, d;
    } cases[] = {
        {0, 0, 3, 4, 5}, {0, 0, 1, 1, 1}, {0, 0, 10, 10, 14},         {5, 5, 5, 5, 0},
        {3, 0, 0, 0, 3}, {0, 0, 3, 0, 3}, {-100, 50, 200, -350, 500},
    };
    for (const auto& c : cases)
        EXPECT_EQ(distans(c.x1, c.y1, c.x2, c.y2), c.d) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
}

// ---- palette ----

TEST_F(Grafik2, PaletteRoundTrip) {
    // Components stay within 0 to 63, the range of a VGA palette entry.
    for (int c = 0; c < 256; ++c) Pal(UINT8(c), UINT8(c % 64), UINT8((c * 5) % 64), UINT8(63 - c % 64));
    // Reading downwards works only if GetPal selects each entry itself and does not lean on the
    // order of writing.
    for (int c = 255; c >= 0; --c) {
        UINT8 r = 99, g = 99, b = 99;
        GetPal(UINT8(c), r, g, b);
        ASSERT_EQ(r, c % 64) << c;
        ASSERT_EQ(g, (c * 5) % 64) << c;
        ASSERT_EQ(b, 63 - c % 64) << c;
    }
}

TEST_F(Grafik2Files, LoadPalSetsEveryEntryFromTheFirst768Bytes) {
    // 800 bytes are 32 more than the 256 * 3 a palette needs; the surplus must be ignored.
    std::vector<UINT8> bytes(800);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UINT8(i % 61);
    // Entry 31 starts at byte 31 * 3 = 93 and becomes pure red, checked by name at the end.
    bytes[93] = 63, bytes[94] = 0, bytes[95] = 0;
    write("DATA/ULVANE.PAL", bytes);

    // The file was written in upper case with a slash, so this also checks that names match
    // whatever their case and that a backslash separates folders.
    ASSERT_EQ(load_pal("data\\ulvane.pal"), 1);
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(pc::machine().vga.dac[c][k], bytes[size_t(c * 3 + k)]) << c << "/" << k;
    EXPECT_EQ(pc::machine().vga.dac[31][0], 63);
    EXPECT_EQ(pc::machine().vga.dac[31][1], 0);
}

TEST_F(Grafik2Files, LoadPalShortAndMissingFiles) {
    // 300 bytes fill exactly 100 entries, 0 to 99.
    write("short.pal", std::vector<UINT8>(300, 20));
    ASSERT_EQ(load_pal("short.pal"), 1);
    EXPECT_EQ(pc::machine().vga.dac[99][2], 20);  // bytes 297..299
    for (int c = 100; c < 256; ++c)               // past the end: black
        for (int k = 0; k < 3; ++k) ASSERT_EQ(pc::machine().vga.dac[c][k], 0) << c << "/" << k;

    // A missing file must leave the palette alone, unlike a short one, whose absent entries turn
    // black.
    Pal(5, 1, 2, 3);
    UINT8 before[256][3];
    std::memcpy(before, pc::machine().vga.dac, sizeof before);
    EXPECT_EQ(load_pal("missing.pal"), 0);
    EXPECT_EQ(std::memcmp(before, pc::machine().vga.dac, sizeof before), 0);
}

TEST_F(Grafik2Files, LoadColReadsTheFirst256Bytes) {
    const auto longer = pattern(300);
    write("long.col", longer);
    write("short.col", pattern(100, 3));
    std::array<UINT8, 256> dcol;

    // The filler marks bytes that load_col has not written.
    dcol.fill(0xEE);
    ASSERT_EQ(load_col("long.col", dcol.data()), 1);
    EXPECT_TRUE(std::equal(dcol.begin(), dcol.end(), longer.begin()));

    dcol.fill(0xEE);
    ASSERT_EQ(load_col("short.col", dcol.data()), 1);
    EXPECT_EQ(dcol[99], pattern(100, 3)[99]);
    // A short file replaces only as many bytes as it has; the rest of the caller's table keeps its
    // old contents.
    EXPECT_EQ(dcol[100], 0xEE);

    dcol.fill(0xEE);
    EXPECT_EQ(load_col("missing.col", dcol.data()), 0);
    EXPECT_EQ(std::count(dcol.begin(), dcol.end(), 0xEE), 256);
}

// ---- resource files ----

TEST_F(Grafik2Files, LoadFileRefusesSizesThatReserveNothing) {
    write("hero.spr", pattern(50000));
    // As INT16, 40000 is -25536. The file is present and longer than that, so the refusal comes
    // from the size and not from a failed open.
    for (INT16 size : {INT16(0), INT16(40000), INT16(-1)}) {
        UINT8 dummy;
        // Starts as a valid address, to show that a refusal sets the pointer to null.
        UINT8* ptr = &dummy;
        EXPECT_EQ(load_file("hero.spr", ptr, size), 0) << size;
        EXPECT_EQ(ptr, nullptr) << size;
    }
}

TEST_F(Grafik2Files, LoadFileReadsTheStartIntoAZeroFilledBlock) {
    const auto data = pattern(1000);
    write("GRAPHICS/HERO.SPR", data);
    struct {
        const char* name;
        INT16 size;
        INT16 result;
        size_t from_file;
    } cases[] = {
        {"graphics\\hero.spr", 1160, 1, 1000},  // short file: the rest stays 0
        {"graphics\\hero.spr", 600, 1, 600},    // longer file: only its start
        {"graphics\\missing.spr", 300, 0, 0},   // the block is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UINT8* ptr = nullptr;
        EXPECT_EQ(load_file(c.name, ptr, c.size), c.result);
        ASSERT_NE(ptr, nullptr);
        for (size_t i = 0; i < size_t(c.size); ++i) ASSERT_EQ(ptr[i], i < c.from_file ? data[i] : 0) << i;
        // The block belongs to the caller and is released with free, after a failed load too: the
        // missing file returns 0 but still hands over a zeroed block.
        std::free(ptr);
    }
}

TEST_F(Grafik2Files, NormLoadFileReadsIntoTheCallersBuffer) {
    write("enemy.nfo", pattern(50));
    std::vector<UINT8> buf(92, 0xCC);
    ASSERT_EQ(norm_load_file("ENEMY.NFO", buf.data(), 92), 1);
    // Unlike load_file, nothing is cleared here: past the 50 bytes of the file the caller's buffer
    // keeps its old contents.
    for (size_t i = 0; i < 92; ++i) ASSERT_EQ(buf[i], i < 50 ? pattern(50)[i] : 0xCC) << i;

    std::fill(buf.begin(), buf.end(), 0xCC);
    EXPECT_EQ(norm_load_file("missing.nfo", buf.data(), 92), 0);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xCC), 92);

    // The count is unsigned: 40,000 bytes are read.
    const auto big = pattern(40000, 1);
    write("big.til", big);
    std::vector<UINT8> large(40000);
    // The argument arrives as -25536 and must be read back as 40000.
    ASSERT_EQ(norm_load_file("big.til", large.data(), INT16(40000)), 1);
    EXPECT_EQ(large, big);
}

TEST_F(Grafik2Files, SaveFileReplacesTheWholeFile) {
    write("level.vmp", pattern(5000));
    const auto data = pattern(700, 9);
    // The new data is shorter than the old file, so a tail left from the 5000 bytes would show.
    ASSERT_EQ(save_file("level.vmp", data.data(), 700), 1);
    EXPECT_EQ(read("level.vmp"), data);

    const auto big = pattern(40000, 2);
    ASSERT_EQ(save_file("big.vmp", big.data(), INT16(40000)), 1);
    EXPECT_EQ(read("big.vmp"), big);
}

TEST_F(Grafik2Files, SaveFileReportsFailureAndDamagesNothing) {
    const auto data = pattern(10);
    // The missing folder makes the save fail, and it must not be created on the way.
    EXPECT_EQ(save_file("nofolder\\level.vmp", data.data(), 10), 0);
    EXPECT_FALSE(fs::exists("nofolder"));

    fs::create_directory("adir");
    write("adir/keep", pattern(3));
    // The target name is taken by a folder. The save must fail without removing or emptying it.
    EXPECT_EQ(save_file("adir", data.data(), 10), 0);
    EXPECT_TRUE(fs::is_directory("adir"));
    EXPECT_EQ(read("adir/keep"), pattern(3));
    // Only "adir" may be left in the working directory, so the failed saves leave no partial or
    // helper file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

// ---- the fatal-error exit ----

// Shows, at exit, what the text console holds and whether a key is still waiting.
void report_console_at_exit() {
    // Written to stderr because that is what EXPECT_EXIT matches. By then the key must have been
    // taken and text mode be back, so both numbers should read 0.
    std::fprintf(stderr, "[console]%s[keys]%d[graphics]%d", headless::console_text().c_str(), kbhit(),
                 pc::machine().vga.graphics ? 1 : 0);
}

TEST(Grafik2Error, PrintsTheKindsMessageWaitsForAKeyAndExitsWith1) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The line field is a regular expression, hence the doubled escapes before backslashes and
    // dots. Kinds outside 1 to 4, negative ones included, print the name alone.
    struct {
        INT8 sort;
        const char* name;
        const char* line;
    } cases[] = {
        {1, "graphics\\hero.spr", "Could not find file graphics\\\\hero\\.spr!"},
        {2, "Mouse", "Mouse driver not found!"},
        {3, "map", "Not enough memory when allocating map!"},
        {4, "a.vmp", "Error when saving file a\\.vmp!"},
        {0, "Plain", "Plain"},
        {9, "Plain", "Plain"},
        {-3, "Plain", "Plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.sort));
        // The first row stays empty: the message begins with a line break.
        const std::string console =
            std::string("\\[console\\]\n") + c.line + "\n Push any key to exit\\.\\.\\.\n\n";
        // The scripted key answers the wait for a key. Graphics mode is set first, so the report
        // shows that error switched back to text before printing.
        EXPECT_EXIT(
            {
                headless::reset();
                SetMCGA();
                headless::script("key x\n");
                std::atexit(report_console_at_exit);
                error(c.name, c.sort);
            },
            ::testing::ExitedWithCode(1), console + ".*\\[keys\\]0\\[graphics\\]0");
    }
}

}  // namespace
