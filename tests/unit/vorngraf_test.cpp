/*
 * Checks the drawing of the map view, the conversion from screen pixels to map cells and the
 * reading of enemy descriptions. The drawing tests choose a tileset and a map through the editor's
 * globals, draw to the VGA surface and compare it with pixels worked out separately from the view
 * geometry. The fixture sets the clip window and paints the surface with a marker colour first, so
 * pixels that were not drawn can be told from drawn ones. The enemy tests write small files into a
 * temporary working folder and compare the loaded structure byte by byte.
 */
#include "maprender/VORNGRAF.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

namespace {

// Tile pixels made by use_tiles lie between 1 and 250, so they cannot be mistaken for this value.
constexpr UINT8 kUntouched = 0xFE;

// The map view's globals, set by a test and put back afterwards.
class MapView : public ::testing::Test {
protected:
    // The window is 300 by 150 pixels. Its lower limits are inside and its upper limits outside:
    // columns 9 to 308 and rows 24 to 173.
    void SetUp() override {
        headless::reset();
        Xmin = 9;
        Xmax = 309;
        Ymin = 24;
        Ymax = 174;
        surface_ = segment_base(VGA);
        std::memset(surface_, kUntouched, DISPLAY_BYTES);
    }
    // A tileset whose every pixel tells tile and position apart, in a buffer of exactly its
    // size so that a read past it is an overread; nothing in it is the untouched colour.
    void use_tiles(int count) {
        // A tile is 14 * 14 = 196 bytes, stored row by row. The global pointer is set after this,
        // since resizing may move the buffer.
        tiles_.assign(count * 196, 0);
        for (int n = 0; n < count; n++)
            for (int k = 0; k < 196; k++) tiles_[n * 196 + k] = static_cast<UINT8>(1 + (n * 53 + k) % 250);
        tile = count > 0 ? tiles_.data() : nullptr;
        AntalTiles = static_cast<INT16>(count);
    }
    void use_no_tiles(INT16 antal) {
        tiles_.clear();
        tile = nullptr;
        AntalTiles = antal;
    }
    // A grid of exactly w x h bytes, cell values from `value`.
    template <class F>
    void use_map(int w, int h, F value) {
        // The map pointer refers into grid_, so it is set after the buffer has its size, and a
        // later use_map replaces both together.
        grid_.assign(w * h, 0);
        for (int q = 0; q < h; q++)
            for (int p = 0; p < w; p++) grid_[q * w + p] = static_cast<UINT8>(value(p, q));
        map = grid_.data();
        kartbredd = static_cast<INT16>(w);
        karthojd = static_cast<INT16>(h);
    }
    // Neighbouring cells differ by 7 across and 3 down, modulo the given count, so a map drawn one
    // cell off does not match.
    void use_varied_map(int w, int h, int values) {
        use_map(w, h, [values](int p, int q) { return (p * 7 + q * 3) % values; });
    }

    UINT8 pixel(int x, int y) const { return surface_[y * 320 + x]; }
    UINT8 tile_pixel(int n, int c, int r) const { return tiles_[n * 196 + r * 14 + c]; }
    UINT8 cell(int p, int q) const { return grid_[q * kartbredd + p]; }

    // What the surface must hold after drawmap, worked out pixel by pixel from the view
    // geometry: inside the window, map pixel (x - 9 + xkord, y - 24 + ykord); elsewhere, and
    // where no cell lies, what was there.
    std::string differences_from_view(int xkord, int ykord) const {
        // Counts the differing pixels but describes just the first, which keeps the failure
        // message short.
        int wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++) {
                int want = kUntouched;
                // The sign must be checked before dividing by 14: integer division turns -1 / 14
                // into 0, which would wrongly pick the first cell. With xkord 30, x = 9 gives map
                // pixel 30, which is column 2 of cell 2.
                const int px = x - 9 + xkord, py = y - 24 + ykord;
                if (x >= 9 && x < 309 && y >= 24 && y < 174 && px >= 0 && py >= 0 && px < 14 * kartbredd &&
                    py < 14 * karthojd) {
                    const int n = cell(px / 14, py / 14);
                    // A cell whose number has no tile graphics is expected as a plain square in
                    // the colour of that number.
                    want = (tile != nullptr && n < AntalTiles) ? tile_pixel(n, px % 14, py % 14) : n;
                }
                if (pixel(x, y) != want && wrong++ == 0)
                    first << "first at (" << x << ", " << y << "): " << int(pixel(x, y)) << " instead of "
                          << want;
            }
        if (wrong == 0) return "";
        return std::to_string(wrong) + " pixels differ, " + first.str();
    }

    UINT8* surface_ = nullptr;
    std::vector<UINT8> tiles_;
    std::vector<UINT8> grid_;

private:
    // Declared last, so it is destroyed first, while the buffers that the globals point into still
    // exist.
    support::EditorGlobals globals_;
};

struct ViewCase {
    int w, h;
    INT16 xkord, ykord;
};

TEST_F(MapView, DrawsExactlyTheVisibleMapPixelsAtEveryScroll) {
    // A 50 by 50 map is 700 pixels each way, so scroll (399, 550) stops one pixel short of the
    // right edge and exactly at the bottom. The small maps leave part of the window uncovered, and
    // the extreme scrolls leave it all untouched. A width of 2340 cells is 32760 pixels, close to
    // the limit of INT16, where sums of scroll and position can overflow.
    const ViewCase cases[] = {
        {50, 50, 0, 0},           {50, 50, 30, 0},        {50, 50, 13, 13},  {50, 50, 399, 550},
        {50, 50, 7, 400},         {50, 50, -20, -30},     {50, 50, -13, -1}, {50, 50, 5, -160},
        {50, 50, -32768, -32768}, {50, 50, 32767, 32767}, {22, 11, 0, 0},    {3, 2, 0, 0},
        {3, 2, -10, -10},         {3, 2, 20, 10},         {30, 1, 100, -60}, {1, 30, -290, 120},
        {2340, 14, 32452, 0},     {14, 2340, 0, 32560},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.w << "x" << c.h << " at (" << c.xkord << ", " << c.ykord << ")");
        // Painted anew for each case, or pixels from the previous one would remain where this map
        // does not reach.
        std::memset(surface_, kUntouched, DISPLAY_BYTES);
        use_tiles(20);
        use_varied_map(c.w, c.h, 20);
        drawmap(c.xkord, c.ykord, VGA);
        EXPECT_EQ(differences_from_view(c.xkord, c.ykord), "");
    }
}

// Positions worked out by hand, as a check that does not lean on the formula in
// differences_from_view. With scroll (399, 550), pixel (308, 173) is map pixel (698, 699), which
// is cell (49, 49) at column 12 and row 13.
TEST_F(MapView, PlacesCellsWhereTheScrollPutsThem) {
    struct Spot {
        INT16 xkord, ykord;
        int x, y;  // surface pixel
        int p, q;  // map cell
        int c, r;  // pixel of its tile
    };
    const Spot spots[] = {
        {0, 0, 9, 24, 0, 0, 0, 0},         {0, 0, 303, 164, 21, 10, 0, 0},
        {0, 0, 308, 173, 21, 10, 5, 9},    {30, 0, 9, 24, 2, 0, 2, 0},
        {30, 0, 20, 24, 2, 0, 13, 0},      {30, 0, 21, 24, 3, 0, 0, 0},
        {13, 13, 9, 24, 0, 0, 13, 13},     {13, 13, 10, 25, 1, 1, 0, 0},
        {399, 550, 296, 24, 49, 39, 0, 4}, {399, 550, 308, 173, 49, 49, 12, 13},
    };
    use_tiles(50);
    use_map(50, 50, [](int p, int q) { return (p + q) % 50; });
    for (const Spot& s : spots) {
        SCOPED_TRACE(::testing::Message()
                     << "scroll (" << s.xkord << ", " << s.ykord << ") pixel (" << s.x << ", " << s.y << ")");
        drawmap(s.xkord, s.ykord, VGA);
        EXPECT_EQ(pixel(s.x, s.y), tile_pixel(cell(s.p, s.q), s.c, s.r));
    }
}

TEST_F(MapView, TouchesNothingOutsideTheClipWindow) {
    use_tiles(20);
    use_varied_map(50, 50, 20);
    // The scrolls cut the tiles at the window's edges in different places. The surface is not
    // repainted in between, so a stray write from an earlier round is still caught.
    for (INT16 scroll : {0, 6, 13}) {
        drawmap(scroll, scroll, VGA);
        for (int x = 0; x < 320; x++) {
            EXPECT_EQ(pixel(x, 23), kUntouched) << x;
            EXPECT_EQ(pixel(x, 174), kUntouched) << x;
        }
        for (int y = 0; y < 200; y++) {
            EXPECT_EQ(pixel(8, y), kUntouched) << y;
            EXPECT_EQ(pixel(309, y), kUntouched) << y;
        }
    }
}

TEST_F(MapView, CellsWithoutTileGraphicsAreSquaresOfTheirNumbersColour) {
    // No tileset at all (tileset 2), and numbers at or past the end of a loaded one.
    use_no_tiles(0);
    use_varied_map(50, 50, 256);
    drawmap(17, 5, VGA);
    EXPECT_EQ(differences_from_view(17, 5), "");

    // Ten tiles with cell values 0 to 15 mix tile graphics and plain squares in one view.
    use_tiles(10);
    use_varied_map(50, 50, 16);
    drawmap(3, 40, VGA);
    EXPECT_EQ(differences_from_view(3, 40), "");
    // 10 is the first number past a tileset of ten, whose tiles are 0 to 9.
    use_map(50, 50, [](int, int) { return 10; });
    drawmap(0, 0, VGA);
    EXPECT_EQ(pixel(9, 24), 10);
    EXPECT_EQ(pixel(308, 173), 10);
}

// As a signed byte 200 would be -56. The tile starts at 200 * 196 = 39200, and pixel (22, 37) is
// its last, at offset 13 * 14 + 13 = 195.
TEST_F(MapView, TileNumbersAreUnsignedBytes) {
    use_tiles(201);
    use_map(50, 50, [](int, int) { return 200; });
    drawmap(0, 0, VGA);
    EXPECT_EQ(pixel(9, 24), tiles_[39200]);
    EXPECT_EQ(pixel(22, 37), tiles_[39200 + 195]);
}

TEST_F(MapView, DrawTileShowsTheTileOrItsColourSquare) {
    struct Case {
        INT16 n;
        int colour;  // -1: tile n's own pixels
    };
    // The tileset has 88 tiles, so 87 is the last and 88 the first without graphics. The colour is
    // the low byte of the number: -200 gives 56 and 300 gives 44.
    const Case cases[] = {{0, -1}, {5, -1}, {87, -1}, {88, 88}, {-1, 255}, {-200, 56}, {300, 44}};
    use_tiles(88);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        draw_tile(100, 100, c.n, VGA);
        for (int r = 0; r < 14; r++)
            for (int k = 0; k < 14; k++)
                ASSERT_EQ(pixel(100 + k, 100 + r), c.colour < 0 ? tile_pixel(c.n, k, r) : c.colour);
    }
    // With no tileset even a small number is drawn as a colour square; the two opposite corners
    // are checked.
    use_no_tiles(0);
    draw_tile(100, 100, 3, VGA);
    EXPECT_EQ(pixel(100, 100), 3);
    EXPECT_EQ(pixel(113, 113), 3);
}

TEST_F(MapView, DrawTileIsClippedLikeAnySolidSprite) {
    use_no_tiles(0);
    draw_tile(2, 20, 7, VGA);  // only columns 9..15 and rows 24..33 are inside
    // The unclipped tile would cover columns 2 to 15 and rows 20 to 33. The scan goes two pixels
    // further right and down, so drawing too far shows as well.
    for (int y = 18; y < 36; y++)
        for (int x = 0; x < 18; x++) {
            const bool inside = x >= 9 && x < 16 && y >= 24 && y < 34;
            ASSERT_EQ(pixel(x, y), inside ? 7 : kUntouched) << x << ", " << y;
        }
}

// The origin (9, 24) is subtracted and the rest divided by 14, rounding toward zero. Thus x = -4
// gives -13 / 14 = 0 while x = -5 gives -1, and tile 0 also takes in the 13 pixels before the
// origin. Results are not limited to the window or the map.
TEST(MapTile, TruncatesTowardZeroFromTheViewOrigin) {
    struct Case {
        INT16 x, y, tx, ty;
    };
    const Case cases[] = {
        {9, 24, 0, 0},    {22, 37, 0, 0}, {23, 38, 1, 1},     {0, 0, 0, -1},
        {-5, 10, -1, -1}, {-4, 11, 0, 0}, {309, 174, 21, 10}, {-4000, 30000, -286, 2141},
    };
    headless::reset();
    for (const Case& c : cases) {
        // No row expects 99, so a result that was not stored shows.
        INT16 tx = 99, ty = 99;
        maptile(c.x, c.y, tx, ty);
        EXPECT_EQ(tx, c.tx) << c.x << ", " << c.y;
        EXPECT_EQ(ty, c.ty) << c.x << ", " << c.y;
    }
}

// Enemy descriptions, read in a folder of the test's own.
class LoadInfo : public ::testing::Test {
protected:
    // The relative path lands in the temporary folder, because in_dir_ is constructed before SetUp
    // runs.
    void SetUp() override {
        headless::reset();
        std::filesystem::create_directory("graphics");
    }
    static std::vector<UINT8> write_file(const std::string& path, int size, int seed) {
        std::vector<UINT8> bytes(size);
        // A step of 7 gives distinct bytes for the sizes used here, so data read from a wrong
        // offset does not match.
        for (int k = 0; k < size; k++) bytes[k] = static_cast<UINT8>(seed + 7 * k);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before load_info opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), size);
        return bytes;
    }
    // Comparing raw bytes covers the whole structure without naming its fields.
    static std::vector<UINT8> bytes_of(const fiendeinfo& info) {
        const UINT8* b = reinterpret_cast<const UINT8*>(&info);
        return {b, b + sizeof info};
    }

    // The order matters: in_dir_ is built from the path of dir_ and is destroyed before it.
    support::TempDir dir_{"vorngraf"};
    support::WorkingDir in_dir_{dir_.path()};
};

TEST_F(LoadInfo, ReadsTheFirst92BytesOfTheNamedInfoFile) {
    const std::vector<UINT8> bytes = write_file("graphics/bat.nfo", 100, 3);
    // The extension is appended in the caller's buffer, which needs room for it. The backslash
    // path finds the file written with a forward slash.
    char name[32] = "graphics\\bat";
    fiendeinfo info{};
    load_info(name, info);
    EXPECT_STREQ(name, "graphics\\bat.nfo");
    EXPECT_EQ(bytes_of(info), std::vector<UINT8>(bytes.begin(), bytes.begin() + 92));
}

TEST_F(LoadInfo, AShortFileFillsOnlyTheLeadingBytes) {
    const std::vector<UINT8> bytes = write_file("graphics/zom.nfo", 50, 11);
    char name[32] = "graphics\\zom";
    fiendeinfo info;
    // The fill shows what the load leaves alone: the 50 bytes of the file are replaced and the
    // remaining 42 keep 0xAB.
    std::memset(&info, 0xAB, sizeof info);
    load_info(name, info);
    std::vector<UINT8> want(bytes);
    want.resize(92, 0xAB);
    EXPECT_EQ(bytes_of(info), want);
}

// The name is extended in place, so a second call with the same buffer opens another file. The
// different seeds tell which of the two was read last.
TEST_F(LoadInfo, EachCallAppendsTheExtensionAgain) {
    write_file("graphics/bat.nfo", 92, 1);
    const std::vector<UINT8> second = write_file("graphics/bat.nfo.nfo", 92, 2);
    char name[32] = "graphics\\bat";
    fiendeinfo info{};
    load_info(name, info);
    load_info(name, info);
    EXPECT_STREQ(name, "graphics\\bat.nfo.nfo");
    EXPECT_EQ(bytes_of(info), second);
}

TEST_F(LoadInfo, AnEmptyNameOpensDotNfo) {
    const std::vector<UINT8> bytes = write_file(".nfo", 92, 5);
    // Eight bytes are enough for .nfo and its terminating zero.
    char name[8] = "";
    fiendeinfo info{};
    load_info(name, info);
    EXPECT_STREQ(name, ".nfo");
    EXPECT_EQ(bytes_of(info), bytes);
}

TEST_F(LoadInfo, AMissingFileEndsTheProgramNamingTheFullName) {
    char name[32] = "graphics\\zom";
    fiendeinfo info{};
    // Runs in a child process, since the program ends there with status 1. The expected text is a
    // regular expression, so the backslash and the dot in the file name are escaped.
    EXPECT_EXIT(
        {
            headless::script("key x\n");
            load_info(name, info);
        },
        ::testing::ExitedWithCode(1), "Could not find file graphics\\\\zom\\.nfo!");
}

}  // namespace
