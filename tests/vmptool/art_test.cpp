// vmptool's art pipeline run as a process on a copy of the demo game folder: the palette, the
// tiles and the sprites to pictures and back, and new levels against the editor's own.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "editor/VORNAK.h"
#include "image.h"
#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using support::IndexedPicture;
using support::Outcome;
using support::read_bytes;
using support::read_indexed_png;
using support::read_png;
using support::read_text;
using support::TempDir;
using support::write_bytes;
using support::write_text;

// An 8-bit RGBA PNG, as paint programs save a picture that is not indexed.
void write_rgba_png(const fs::path& file, int w, int h, const Bytes& rgba) {
    // The struct starts zeroed because libpng's simplified API wants its opaque pointer null and
    // its version set before the first call. A row stride of 0 further down means packed rows, so
    // rgba must hold w * h * 4 bytes, top row first.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    // A failed ASSERT returns from this helper alone: the test that called it is marked failed but
    // runs on.
    ASSERT_TRUE(png_image_write_to_file(&image, file.c_str(), 0, rgba.data(), 0, nullptr)) << file;
}

// A black picture `side` pixels square of one bit a pixel (indexed with black and white, or
// grey), as small as deflate makes it.
void write_one_bit_png(const fs::path& file, png_uint_32 side, int type, int interlace = PNG_INTERLACE_NONE) {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f) << file;
    // With no error handlers given and no setjmp here, an error inside libpng ends the whole test
    // process instead of failing one test.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, side, side, 1, type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Entry 0 is black, so the zero bits written below are black whether they are read as palette
    // indices or as grey levels.
    png_color colours[2] = {{0, 0, 0}, {255, 255, 255}};
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, colours, 2);
    png_write_info(png, info);
    // One packed row serves for the whole picture. The width is rounded up to whole bytes: 16380
    // pixels take 2048 bytes, the last half used.
    const Bytes row((side + 7) / 8, 0);
    // libpng answers 7 passes for Adam7 and 1 without interlacing. It wants full-width rows for
    // the whole height on each pass and picks out the pixels of that pass itself.
    for (int pass = png_set_interlace_handling(png); pass > 0; --pass)
        for (png_uint_32 y = 0; y < side; ++y) png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Every row of a picture.
const vmp::PngPlan whole_picture = [](const vmp::Image& header, std::string&) {
    // The plan sees the header before the pixels are decoded and answers with the number of rows
    // wanted. This one accepts any size and leaves the reason string alone, so a refusal in a test
    // that uses it comes from the reader's own checks.
    return std::optional<int>(header.height);
};

// Gives each test its own copy of the game folder, so a test may overwrite game files without
// touching the next one. Commands run with that folder as their base, which is why their arguments
// are relative paths while the checks reach the same files through at().
class Art : public ::testing::Test {
protected:
    void SetUp() override { support::copy_game(dir_); }
    // Runs one command to its end, allowing it 300 seconds. A test that cares how much the command
    // decodes passes a memory limit in megabytes. The exit status and error text come back in the
    // Outcome for the caller to check.
    Outcome tool(const std::vector<std::string>& args, size_t memory_mb = 0) {
        return support::run_vmptool(dir_.path(), args, std::chrono::seconds(300), memory_mb);
    }
    // Turns a name as the commands take it into the full path that the test process needs, since
    // the test itself does not run inside the folder.
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    Bytes bytes(const std::string& name) const { return read_bytes(at(name)); }
    // The game's 256 colours as 8-bit RGB, while the file stores components of 0 to 63. The file
    // is read again on each call, so the result follows any change a test makes to it.
    std::vector<std::array<unsigned char, 3>> palette() const {
        return support::shown_palette(bytes("data/ulvane.pal"));
    }

    TempDir dir_;
};

}  // namespace

// ---- palette ----

TEST(ArtPalette, EachComponentComesBackFromTheColourTheDisplayShows) {
    // The display value is c * 255 / 63 rounded down, so 1 shows as 4, 32 as 129 and 63 as 255.
    // The way back must undo that rounding for each of the 64 values, or a palette would drift
    // when exported and imported.
    for (int c = 0; c < 64; ++c) {
        const UINT8 six = static_cast<UINT8>(c);
        EXPECT_EQ(vmp::shown_component(six), c * 255 / 63);
        EXPECT_EQ(vmp::six_bit_component(vmp::shown_component(six)), c);
    }
    // Colours between two the display shows take the nearer one.
    EXPECT_EQ(vmp::six_bit_component(1), 0);
    EXPECT_EQ(vmp::six_bit_component(3), 1);  // 4 is shown for 1
    // 62 is shown as 250 and 63 as 255, so 254 lies nearer to 63.
    EXPECT_EQ(vmp::six_bit_component(254), 63);
}

TEST_F(Art, PaletteThroughEachFormatAndBackIsTheSameFile) {
    // Kept in memory as the reference for the comparisons below. back.pal is written again for
    // each format, and the asserted statuses make sure that the file compared is the one just
    // imported.
    const Bytes pal = bytes("data/ulvane.pal");
    for (const char* format : {"gpl", "png", "act"}) {
        const std::string file = std::string("ulvane.") + format;
        Outcome e = tool({"palette", "export", "data/ulvane.pal", "-o", file});
        ASSERT_EQ(e.status, 0) << format << "\n" << e.err;
        Outcome i = tool({"palette", "import", file, "-o", "back.pal"});
        ASSERT_EQ(i.status, 0) << format << "\n" << i.err;
        EXPECT_EQ(bytes("back.pal"), pal) << format;
    }
    // What each file holds: the colours the display shows, entry 0 first.
    const std::string gpl = read_text(at("ulvane.gpl"));
    // rfind with position 0 tries the match at the start of the text alone, which makes it a test
    // of how the file begins.
    EXPECT_EQ(gpl.rfind("GIMP Palette\nName: ulvane\nColumns: 16\n#\n", 0), 0u) << gpl.substr(0, 80);
    const auto colours = palette();
    char line[48];
    // The line break in front and the one behind pin the match to a whole line, so that \"Index
    // 50\" with other numbers before it cannot pass.
    std::snprintf(line, sizeof line, "\n%3d %3d %3d\tIndex 50\n", colours[50][0], colours[50][1],
                  colours[50][2]);
    EXPECT_NE(gpl.find(line), std::string::npos) << line;
    const Bytes act = bytes("ulvane.act");
    // 256 entries of three bytes, with nothing after them.
    ASSERT_EQ(act.size(), 768u);
    for (size_t i = 0; i < 256; ++i)
        EXPECT_EQ((std::array{act[i * 3], act[i * 3 + 1], act[i * 3 + 2]}), colours[i]);
    const IndexedPicture swatches = read_indexed_png(at("ulvane.png"));
    ASSERT_EQ(swatches.width, 256);
    ASSERT_EQ(swatches.height, 256);
    EXPECT_EQ(swatches.palette, colours);
    EXPECT_EQ(swatches.at(0, 0), 0);
    EXPECT_EQ(swatches.at(255, 255), 255);
    // Each entry is a square of 16 x 16 pixels, 16 to a row. Pixel (53, 41) falls in column 3 of
    // row 2, which is entry 2 * 16 + 3 = 35. The offsets 5 and 9 put the probe inside the square,
    // away from its edges.
    EXPECT_EQ(swatches.at(16 * 3 + 5, 16 * 2 + 9), 35);

    // The swatches saved again as RGB by a paint program read the same.
    const support::Picture rgb = read_png(at("ulvane.png"));
    // An RGBA picture carries no palette, so this import has to take each entry's colour from its
    // square instead of from the PNG's colour table.
    write_rgba_png(at("rgb.png"), rgb.width, rgb.height, rgb.rgba);
    ASSERT_EQ(tool({"palette", "import", "rgb.png", "-o", "back.pal"}).status, 0);
    EXPECT_EQ(bytes("back.pal"), pal);
}

TEST_F(Art, PaletteImportOfAPaletteMadeElsewhere) {
    // Sixteen colours, one of them no colour the display shows: the nearest is taken, the rest black.
    write_text(at("small.gpl"), "GIMP Palette\r\nName: small\r\n# a comment\r\n255 0 0 red\r\n  0 3 0\r\n" +
                                    std::string(14 * 6, ' ') + "\n");
    // The carriage returns, the comment line and the line of blanks must not count as colours or
    // as errors: the file yields two entries, 0 and 1.
    Outcome r = tool({"palette", "import", "small.gpl", "-o", "small.pal"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: small.gpl has 2 colours; entries 2 to 255 are black"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("note: 1 components are not colours the display shows"), std::string::npos) << r.err;
    // Red 255 of entry 0 becomes 63 at byte 0. Green 3 of entry 1 is nearest to 4, which is shown
    // for 1, so byte 1 * 3 + 1 = 4 holds 1. That green is also the one component the note counts.
    Bytes want(768, 0);
    want[0] = 63;
    want[4] = 1;
    EXPECT_EQ(bytes("small.pal"), want);

    // One refused command line, with the exit status and a part of the error text it must give.
    // Status 1 stands for input that cannot be used or read, 2 for a command line that is wrong in
    // itself.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    write_text(at("bad.gpl"), "JASC-PAL\n0100\n");
    write_text(at("word.gpl"), "GIMP Palette\n1 2 three\n");
    // 700 bytes is short of the 768 that both formats need. The same length under two extensions
    // shows that each reader names its own format in the message.
    write_bytes(at("short.pal"), Bytes(700, 1));
    write_bytes(at("odd.act"), Bytes(700, 1));
    const std::vector<Case> cases = {
        {{"palette", "import", "bad.gpl", "-o", "x.pal"}, 1, "bad.gpl is not a GIMP palette"},
        {{"palette", "import", "word.gpl", "-o", "x.pal"}, 1, "word.gpl line 2: not a colour"},
        {{"palette", "import", "odd.act", "-o", "x.pal"},
         1,
         "odd.act is 700 bytes; an Adobe colour table has 768"},
        {{"palette", "export", "short.pal", "-o", "x.gpl"}, 1, "short.pal is 700 bytes; a palette has 768"},
        {{"palette", "export", "data/ulvane.pal", "-o", "x.txt"}, 2, "must end in .gpl"},
        {{"palette", "import", "small.gpl", "-o", "x.gpl"}, 2, "must end in .pal"},
        {{"palette", "import", "missing.gpl", "-o", "x.pal"},
         1,
         "missing.gpl cannot be read: No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome o = tool(c.args);
        EXPECT_EQ(o.status, c.status) << c.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    // Checked once after the loop, since x.pal is the output of several of the refused imports and
    // none of them may leave it behind.
    EXPECT_FALSE(fs::exists(at("x.pal")));
}

// ---- pictures ----

// A picture's rows are set aside only when its file can hold them: a PNG header claiming
// 16384 x 16384 pixels in a file of a few bytes is refused at once, while a picture compressed
// as far as deflate goes is read.
TEST_F(Art, PicturesClaimingMoreThanTheirFileHoldsAreRefusedAtTheHeader) {
    // A valid file to start from, so that the claimed size is the one thing wrong with the altered
    // copy.
    write_rgba_png(at("one.png"), 1, 1, Bytes{1, 2, 3, 255});
    Bytes claim = bytes("one.png");
    // A PNG has 8 bytes of signature, then the first chunk: its length at 8, its type at 12, its
    // 13 bytes of data at 16 with width and height first, and its CRC at 29. The offsets below
    // rest on this layout.
    ASSERT_EQ(std::memcmp(&claim[12], "IHDR", 4), 0);
    // PNG numbers are stored with the high byte first, so 00 00 40 00 is 0x4000. The length 4 is
    // passed because the literal begins with zero bytes.
    for (size_t k : {16u, 20u}) std::memcpy(&claim[k], "\x00\x00\x40\x00", 4);  // 16384
    // The CRC has to match the altered header. With a stale one the file would be refused as
    // corrupt before its size was ever weighed, and the test would not reach the check it is for.
    uint32_t crc = 0xFFFFFFFF;  // the chunk's CRC-32, over its type and data
    for (size_t i = 12; i < 29; ++i) {
        crc ^= claim[i];
        // One bit at a time, low bit first, with the reversed CRC-32 polynomial that PNG uses.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xFFFFFFFF;
    // High byte first again: k = 0 takes bits 24 to 31, k = 3 the lowest eight.
    for (size_t k = 0; k < 4; ++k) claim[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    write_bytes(at("claim.png"), claim);
    vmp::Image image;
    std::string why;
    EXPECT_FALSE(vmp::read_png(at("claim.png"), image, why, whole_picture));
    EXPECT_EQ(why, at("claim.png").string() +
                       " is damaged: its 16384 x 16384 pixels cannot be in a file of " +
                       std::to_string(claim.size()) + " bytes");
    // The same file through a command: it must fail for the same reason and leave no output.
    Outcome r = tool({"tiles", "import", "claim.png", "-o", "claim.til"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot be in a file of"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("claim.til")));

    // The opposite case guards against too strict a limit: about 4 MB of zero bytes, which deflate
    // packs close to its ceiling of roughly 1000 to 1, must still be accepted.
    png_image gray{};
    gray.version = PNG_IMAGE_VERSION;
    gray.width = gray.height = 2048;
    gray.format = PNG_FORMAT_GRAY;
    const Bytes black(size_t{2048} * 2048, 0);
    ASSERT_TRUE(png_image_write_to_file(&gray, at("black.png").c_str(), 0, black.data(), 0, nullptr));
    ASSERT_TRUE(vmp::read_png(at("black.png"), image, why, whole_picture)) << why;
    EXPECT_EQ(image.width, 2048);
    // The reader hands out four bytes a pixel whatever the file holds, so one byte of grey becomes
    // four.
    EXPECT_EQ(image.pixels.size(), black.size() * 4);
}

// A picture's header is checked against what the command can use before any pixel is decoded,
// and only the rows it uses are: a 1-bit picture claiming 16380 x 16380 pixels fits in 32 KB,
// and would take gigabytes decoded whole. Each command stays within 200 MB, refusing what it
// cannot use, or taking the part it can.
TEST_F(Art, APictureIsDecodedOnlyAsFarAsTheCommandCanUseIt) {
    // 16380 is 1170 * 14, so the picture is whole tiles and gets past that check: 1170 * 1170
    // gives the 1368900 tiles in the message below. Decoded whole at four bytes a pixel it would
    // need over 1 GB.
    write_one_bit_png(at("indexed.png"), 16380, PNG_COLOR_TYPE_PALETTE);
    write_one_bit_png(at("grey.png"), 16380, PNG_COLOR_TYPE_GRAY);
    // Palette pictures need a side that divides by 16. 16384 gives squares of 1024 pixels, above
    // the limit of 256, while 4096 gives squares of exactly 256 and is accepted.
    write_one_bit_png(at("grey-swatches.png"), 16384, PNG_COLOR_TYPE_GRAY);
    write_one_bit_png(at("small-swatches.png"), 4096, PNG_COLOR_TYPE_GRAY);
    // An interlaced picture comes in passes over all of it, so it is decoded whole: a small one.
    write_one_bit_png(at("interlaced.png"), 16380, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_ADAM7);
    // 224 is 16 * 14, so this sheet holds 256 tiles, as many as a tileset may have. That lets its
    // result be compared with x.til at the end.
    write_one_bit_png(at("small-interlaced.png"), 224, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_ADAM7);
    // Makes sure that the picture really is tiny on disk, so that a refusal comes from its
    // dimensions and not from the size of the file.
    ASSERT_LT(fs::file_size(at("indexed.png")), 40000u);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string refused = "; nothing was written: ";
    // The order matters. The 256-tile import comes after the one-tile import into the same x.til,
    // and the black swatches come last for x.pal, so the checks after the loop see those results.
    // The output path must stay the fifth argument, because the loop picks it by position.
    const std::vector<Case> cases = {
        {{"sprite", "import", "indexed.png", "-o", "graphics/bat.spr"},
         1,
         refused + "the picture is 16380 pixels wide, but graphics/bat.nfo gives Bat's sprite 40 wide"},
        {{"sprite", "import", "grey.png", "-o", "art.spr"},
         1,
         refused + "the picture is 16380 x 16380 pixels, more than the 1048576 a sprite file may have"},
        {{"tiles", "import", "indexed.png", "-o", "x.til"},
         1,
         refused + "it holds 1368900 tiles, more than the 256 a level's cells can show"},
        {{"tiles", "import", "indexed.png", "-o", "x.til", "--count", "1", "--nearest"}, 0, ""},
        {{"tiles", "import", "grey.png", "-o", "x.til", "--count", "256", "--nearest"}, 0, ""},
        {{"palette", "import", "indexed.png", "-o", "x.pal"}, 0, "indexed.png has 2 colours"},
        {{"palette", "import", "grey-swatches.png", "-o", "x.pal"},
         1,
         "grey-swatches.png is neither an indexed PNG nor 16 x 16 squares of colour of at most 256 pixels a "
         "side (it is 16384 x 16384 pixels)"},
        {{"palette", "import", "small-swatches.png", "-o", "x.pal"}, 0, ""},
        {{"tiles", "import", "interlaced.png", "-o", "y.til", "--count", "1"},
         1,
         "interlaced.png is interlaced and 16380 x 16380 pixels; an interlaced picture is read whole, up to "
         "4194304 pixels (save it without interlacing)"},
        {{"tiles", "import", "small-interlaced.png", "-o", "y.til", "--nearest"}, 0, ""},
    };
    for (const Case& c : cases) {
        const fs::path out = at(c.args[4]);
        // A file that does not exist counts as empty bytes here and in the check below, so
        // \"unchanged\" also covers \"still not there\".
        const Bytes before = fs::exists(out) ? read_bytes(out) : Bytes();
        if (before.empty()) fs::remove(out);
        // The limit of 200 MB is what proves the partial decoding: a command that decoded one of
        // the large pictures whole could not finish within it.
        Outcome r = tool(c.args, 200);
        const std::string what = c.args[0] + " " + c.args[1] + " " + c.args[2] + " " + c.args.back();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << what << "\n" << r.err;
        // A refusal must leave earlier contents alone, be it the game's own bat.spr or an x.pal
        // that an earlier case wrote.
        if (c.status != 0) {
            EXPECT_EQ(fs::exists(out) ? read_bytes(out) : Bytes(), before) << what;
        }
    }
    // The palette from the black swatches replaced the earlier one, whose entry 1 was white.
    EXPECT_EQ(bytes("x.pal"), Bytes(768, 0));
    // 256 tiles of 14 x 14 pixels, one byte each.
    EXPECT_EQ(bytes("x.til").size(), size_t{256} * 196);
    // Both sheets are black and hold 256 tiles, so reading in passes and reading row by row must
    // end in the same bytes.
    EXPECT_EQ(bytes("y.til"), bytes("x.til"));
}

// Import writes only what export reads back: a tileset of at most 256 tiles, a sprite file of at
// most 1 MB.
TEST_F(Art, ImportRefusesWhatExportCouldNotReadBack) {
    // A picture of the given size in plain opaque white, one step over a limit: 17 * 16 = 272
    // tiles against 256, and 1024 * 1025 = 1049600 pixels against 1048576.
    struct Case {
        const char* what;
        int width, height;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"272 tiles",
         17 * 14,
         16 * 14,
         {"tiles", "import", "big.png", "-o", "big.til"},
         "it holds 272 tiles, more than the 256 a level's cells can show (--count N takes the first N)"},
        {"a sprite of 1024 x 1025",
         1024,
         1025,
         {"sprite", "import", "big.png", "-o", "big.spr"},
         "the picture is 1024 x 1025 pixels, more than the 1048576 a sprite file may have"},
    };
    for (const Case& c : cases) {
        write_rgba_png(at("big.png"), c.width, c.height, Bytes(size_t(c.width) * size_t(c.height) * 4, 255));
        Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("big.png; nothing was written: " + c.err), std::string::npos) << c.what << r.err;
        // The output is the last argument in both cases, so back() names the file that must not
        // appear.
        EXPECT_FALSE(fs::exists(at(c.args.back()))) << c.what;
    }
    // The first 256 of a larger sheet, when asked for.
    write_rgba_png(at("big.png"), 17 * 14, 16 * 14, Bytes(size_t(17 * 14) * size_t(16 * 14) * 4, 255));
    Outcome r = tool({"tiles", "import", "big.png", "-o", "big.til", "--count", "256", "--nearest"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes("big.til").size(), size_t{256} * 196);
    // Closes the circle: what import wrote at the very limit, export still reads.
    EXPECT_EQ(tool({"tiles", "export", "big.til", "-o", "again.png"}).status, 0);
}

// ---- tiles ----

TEST_F(Art, TilesAsAnIndexedPngAndBack) {
    // The last number is the sheet's width in tiles when no --columns is given: 66 tiles make 6
    // full rows of 11 and 88 make 8.
    for (const auto& [set, tiles, columns] : {std::tuple{"cave", 66, 11}, std::tuple{"wood", 88, 11}}) {
        const std::string til = std::string("graphics/") + set + ".til";
        const Bytes original = bytes(til);
        // 0 stands for leaving the option out. 16 and 5 do not divide 66 or 88, so those sheets
        // end in a partly filled row.
        for (const int asked : {0, 16, 5}) {
            std::vector<std::string> args = {"tiles", "export", til, "-o", "sheet.png"};
            if (asked) args.insert(args.end(), {"--columns", std::to_string(asked)});
            Outcome e = tool(args);
            ASSERT_EQ(e.status, 0) << e.err;
            // Rounded up: 66 tiles in 16 columns need 5 rows, the last with 2 tiles in it.
            const int cols = asked ? asked : columns, rows = (tiles + cols - 1) / cols;
            const IndexedPicture png = read_indexed_png(at("sheet.png"));
            ASSERT_EQ(png.width, cols * 14) << set << asked;
            ASSERT_EQ(png.height, rows * 14) << set << asked;
            EXPECT_EQ(png.palette, palette());
            // The file holds the tiles one after another, 196 bytes each, while the sheet lays
            // them side by side. In 5 columns tile 17 stands in column 2 of row 3, its corner at
            // pixel (28, 42).
            for (int n = 0; n < tiles; ++n)
                for (int y = 0; y < 14; ++y)
                    for (int x = 0; x < 14; ++x)
                        ASSERT_EQ(png.at(n % cols * 14 + x, n / cols * 14 + y),
                                  original[size_t(n) * 196 + size_t(y) * 14 + x])
                            << set << " tile " << n;
            // No --count is given, yet the unused cells after the last tile must not come back as
            // tiles: the result has to equal the original in length too.
            Outcome i = tool({"tiles", "import", "sheet.png", "-o", "back.til"});
            ASSERT_EQ(i.status, 0) << i.err;
            EXPECT_EQ(bytes("back.til"), original) << set << " " << asked;
        }
    }
}

TEST_F(Art, TilesFromAnRgbPictureAreMappedExactlyOrRefused) {
    ASSERT_EQ(tool({"tiles", "export", "graphics/cave.til", "-o", "cave.png"}).status, 0);
    const support::Picture rgb = read_png(at("cave.png"));
    write_rgba_png(at("rgb.png"), rgb.width, rgb.height, rgb.rgba);
    Outcome r = tool({"tiles", "import", "rgb.png", "-o", "back.til", "--count", "66"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each pixel the entry that shows its colour; of two that show one colour, the lower.
    const auto colours = palette();
    const Bytes original = bytes("graphics/cave.til"), back = bytes("back.til");
    ASSERT_EQ(back.size(), original.size());
    // Counts the pixels whose colour stands at more than one palette entry. For those the RGB
    // picture cannot tell which index was meant, so the import may differ from the original in
    // index but not in colour.
    size_t shared = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(colours[back[i]], colours[original[i]]) << i;
        // std::find stops at the first match, which is the lowest entry with that colour.
        ASSERT_EQ(back[i], std::find(colours.begin(), colours.end(), colours[original[i]]) - colours.begin())
            << i;
        shared += std::count(colours.begin(), colours.end(), colours[original[i]]) > 1;
    }
    if (shared) {
        EXPECT_NE(r.err.find("note: " + std::to_string(shared) + " pixels have colours"), std::string::npos)
            << r.err;
    }

    // Two pixels of colours the palette lacks: refused with their places, or the nearest taken.
    const unsigned char index = bytes("graphics/cave.til")[14 * 3 + 5];
    Bytes off = rgb.rgba;
    auto set = [&](int x, int y, std::array<unsigned char, 4> c) {
        std::memcpy(&off[(size_t(y) * size_t(rgb.width) + size_t(x)) * 4], c.data(), 4);
    };
    set(5, 3, {static_cast<unsigned char>(colours[index][0] ^ 1), colours[index][1], colours[index][2], 255});
    set(20, 7, {1, 254, 3, 255});
    write_rgba_png(at("off.png"), rgb.width, rgb.height, off);
    // A one-byte output that already exists shows that the refused import does not truncate or
    // replace it.
    write_bytes(at("out.til"), {9});
    r = tool({"tiles", "import", "off.png", "-o", "out.til"});
    EXPECT_EQ(r.status, 1);
    char first[64];
    std::snprintf(first, sizeof first, "  (5, 3): colour #%02x%02x%02x is not in the game's palette",
                  colours[index][0] ^ 1, colours[index][1], colours[index][2]);
    EXPECT_NE(r.err.find(first), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("  (20, 7): colour #01fe03 is not in the game's palette"), std::string::npos)
        << r.err;
    EXPECT_EQ(bytes("out.til"), Bytes{9});
    r = tool({"tiles", "import", "off.png", "-o", "out.til", "--nearest"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: 2 pixels took the nearest colour"), std::string::npos) << r.err;
    // Flipping the lowest bit moves red by 1, while neighbouring shown values are 4 or 5 apart, so
    // the old colour is still the nearest. Colours are compared and not indices, since two entries
    // may share one.
    EXPECT_EQ(colours[bytes("out.til")[14 * 3 + 5]], colours[index]);

    // Pictures that are not whole tiles, and see-through pixels.
    write_rgba_png(at("odd.png"), 15, 14, Bytes(15 * 14 * 4, 255));
    r = tool({"tiles", "import", "odd.png", "-o", "odd.til"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("odd.png is 15 x 14 pixels, not whole tiles of 14 x 14"), std::string::npos)
        << r.err;
    Bytes clear = rgb.rgba;
    // Byte 3 is the alpha of pixel (0, 0); its colour is left as it was.
    clear[3] = 0;
    write_rgba_png(at("clear.png"), rgb.width, rgb.height, clear);
    r = tool({"tiles", "import", "clear.png", "-o", "clear.til"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(0, 0): see-through (alpha 0); tiles are solid"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("clear.til")));
}

// ---- sprites ----

TEST_F(Art, SpritesAsPicturesWithColour31SeeThroughAndBack) {
    for (const char* name : {"bat", "boss1", "zom"}) {
        const std::string spr = std::string("graphics/") + name + ".spr";
        Outcome e = tool({"sprite", "export", spr, "-o", "sprite.png"});
        ASSERT_EQ(e.status, 0) << e.err;
        const Bytes original = bytes(spr), nfo = bytes(std::string("graphics/") + name + ".nfo");
        // The width is a 16-bit number with its low byte first. The shift binds tighter than the
        // OR, so no brackets are needed.
        const int width = nfo[16] | nfo[17] << 8;
        const IndexedPicture png = read_indexed_png(at("sprite.png"));
        EXPECT_EQ(png.width, width) << name;
        EXPECT_EQ(size_t(png.width) * size_t(png.height), original.size()) << name;
        EXPECT_EQ(png.indices, original) << name;
        EXPECT_EQ(png.transparent, 31) << name;
        // copy.spr has no .nfo of its own, so the picture's width is taken as it is. Each round
        // replaces the file with a sprite of another kind.
        Outcome i = tool({"sprite", "import", "sprite.png", "-o", "graphics/copy.spr"});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(bytes("graphics/copy.spr"), original) << name;
        // The same as a paint program's RGBA picture: see-through pixels become 31.
        const support::Picture rgba = read_png(at("sprite.png"));
        write_rgba_png(at("rgba.png"), rgba.width, rgba.height, rgba.rgba);
        // This writes over the sprite the round began with. The picture covers the whole file, so
        // the bytes must be the same again afterwards.
        i = tool({"sprite", "import", "rgba.png", "-o", std::string("graphics/") + name + ".spr"});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_EQ(bytes(spr), original) << name;
    }
    // The hero by its fixed size; any other file by the width given.
    ASSERT_EQ(tool({"sprite", "export", "graphics/hero.spr", "-o", "hero.png"}).status, 0);
    EXPECT_EQ(read_indexed_png(at("hero.png")).width, 29);
    // A given width overrides the 40 of the .nfo: 6960 bytes make 87 rows of 80, each with two of
    // the sprite's own rows end to end.
    ASSERT_EQ(tool({"sprite", "export", "graphics/bat.spr", "-o", "wide.png", "--width", "80"}).status, 0);
    EXPECT_EQ(read_indexed_png(at("wide.png")).width, 80);
    // Nothing fixes a width for copy.spr, so export asks for one and counts the lack of it as a
    // fault in the command line.
    Outcome r = tool({"sprite", "export", "graphics/copy.spr", "-o", "x.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("give it with --width W"), std::string::npos) << r.err;
    r = tool({"sprite", "export", "graphics/bat.spr", "-o", "x.png", "--width", "7"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bat.spr is 6960 bytes, not whole rows of 7 pixels"), std::string::npos) << r.err;
}

// bat.spr holds two frames of the height bat.nfo gives; the editor reads only the first.
TEST_F(Art, SpriteImportOfFewerRowsThanTheFileKeepsTheRest) {
    const Bytes original = bytes("graphics/bat.spr");
    // 40 x 87 pixels make 3480 bytes a frame, and two frames make 6960. The figures in the notes
    // below depend on this.
    ASSERT_EQ(original.size(), 6960u);
    ASSERT_EQ(tool({"sprite", "export", "graphics/bat.spr", "-o", "bat.png"}).status, 0);
    support::Picture top = read_png(at("bat.png"));
    // Cutting the height and the pixels to 87 rows leaves exactly the first frame. Both have to
    // change together, because the writer trusts the height for how much it reads.
    top.height = 87;
    top.rgba.resize(size_t(top.width) * 87 * 4);
    // Paints the first row of 40 pixels solid black. This change proves that the picture was
    // really written and that the old frame was not simply kept.
    for (size_t i = 0; i < 4 * 40; i += 4)
        top.rgba[i] = top.rgba[i + 1] = top.rgba[i + 2] = 0, top.rgba[i + 3] = 255;
    write_rgba_png(at("top.png"), top.width, top.height, top.rgba);

    Outcome r = tool({"sprite", "import", "top.png", "-o", "graphics/bat.spr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("note: bat.spr holds 6960 bytes, and the picture covers the first 3480: the 3480 after "
                   "them are kept as they were"),
        std::string::npos)
        << r.err;
    Bytes expect = original;
    std::fill(expect.begin(), expect.begin() + 40, 0);  // the first row, painted black
    EXPECT_EQ(bytes("graphics/bat.spr"), expect);
    // A new file, or one the picture covers whole, is the picture alone.
    r = tool({"sprite", "import", "top.png", "-o", "graphics/new.spr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
    EXPECT_EQ(bytes("graphics/new.spr").size(), 3480u);
    // A file the editor does not load as a sprite has no frames to keep: it shrinks, and says so.
    write_bytes(at("graphics/other.spr"), original);
    r = tool({"sprite", "import", "top.png", "-o", "graphics/other.spr"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: other.spr was 6960 bytes and is now the picture's 3480"), std::string::npos)
        << r.err;
    EXPECT_EQ(bytes("graphics/other.spr").size(), 3480u);
}

TEST_F(Art, SpriteImportRefusesWhatTheEditorWouldRefuse) {
    ASSERT_EQ(tool({"sprite", "export", "graphics/bat.spr", "-o", "bat.png"}).status, 0);
    ASSERT_EQ(tool({"sprite", "export", "graphics/bat.spr", "-o", "wide.png", "--width", "80"}).status, 0);
    const Bytes bat = bytes("graphics/bat.spr");
    // One import that must fail and leave bat.spr alone. prepare changes the game folder before
    // the command runs and may be empty.
    struct Case {
        const char* what;
        std::string picture, out;
        std::function<void()> prepare;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"a width the .nfo does not give",
         "wide.png",
         "graphics/bat.spr",
         {},
         "the picture is 80 pixels wide, but graphics/bat.nfo gives Bat's sprite 40 wide"},
        {"a sprite too big for the editor's loader", "bat.png", "graphics/bat.spr",
         [&] {
             Bytes nfo = bytes("graphics/bat.nfo");
             // Bytes 14 and 15 hold the height, low byte first: 0x2020 is 8224. The width stays
             // 40, so it agrees with the picture and the height is what gets refused.
             nfo[14] = 0x20;  // hojd 8224: 40 x 8224 bytes
             nfo[15] = 0x20;
             write_bytes(at("graphics/bat.nfo"), nfo);
         },
         "graphics/bat.nfo gives Bat a sprite of 40 x 8224 pixels, which the editor cannot load: it stops at "
         "start-up with \"Could not find file graphics\\bat.spr!\""},
    };
    for (const Case& c : cases) {
        // Puts the game's files back before each case, so that an .nfo changed by one does not
        // reach the next. The two exported pictures stay in the folder and are still there to
        // import.
        support::copy_game(dir_);
        if (c.prepare) c.prepare();
        Outcome r = tool({"sprite", "import", c.picture, "-o", c.out});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(bytes("graphics/bat.spr"), bat) << c.what;
    }
    // The hero is 29 x 40: a picture of fewer rows is refused.
    support::copy_game(dir_);
    write_rgba_png(at("low.png"), 29, 20, Bytes(29 * 20 * 4, 0));
    Outcome r = tool({"sprite", "import", "low.png", "-o", "graphics/hero.spr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the picture is 20 pixels high, but the editor loads the hero as 40 high"),
              std::string::npos)
        << r.err;
    // Half see-through pixels are neither: refused, or settled with --nearest.
    Bytes half(29 * 40 * 4, 0);
    half[3] = 100;
    half[7] = 200;
    write_rgba_png(at("half.png"), 29, 40, half);
    r = tool({"sprite", "import", "half.png", "-o", "graphics/hero.spr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(0, 0): partly see-through (alpha 100)"), std::string::npos) << r.err;
    // A solid pixel of the see-through colour's own colour has no entry to go to.
    Bytes white = half;
    // Bytes 8 to 11 are pixel (2, 0), now solid white. The two half see-through pixels are still
    // there, so the report has to go on past the first fault to name this one.
    white[8] = white[9] = white[10] = white[11] = 255;
    write_rgba_png(at("white.png"), 29, 40, white);
    r = tool({"sprite", "import", "white.png", "-o", "graphics/hero.spr"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(2, 0): colour #ffffff is only that of colour 31, the see-through one"),
              std::string::npos)
        << r.err;
    r = tool({"sprite", "import", "half.png", "-o", "graphics/hero.spr", "--nearest"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With --nearest, alpha 100 turns see-through and so becomes 31, while alpha 200 turns solid
    // and takes black's entry 0. Pixel 2 was clear from the start.
    const Bytes hero = bytes("graphics/hero.spr");
    EXPECT_EQ(hero[0], 31);
    EXPECT_EQ(hero[1], 0);  // black, solid
    EXPECT_EQ(hero[2], 31);
}

// ---- new levels ----

TEST_F(Art, NewLevelsAreTheBytesOfTheMenusNewLevel) {
    // One level made twice: the editor is given the kinds as typed numbers, the tool the same
    // kinds as the text of --enemies.
    struct Case {
        int tileset, w, h;
        std::vector<int> kinds;  // as typed at the menu's enemy selection
        std::string enemies;
    };
    // 2340 x 14 is 32760 tiles, just under the limit of 32767. The last case gives its enemies by
    // name, and they must come out like the numbers 7 and 2 in that order.
    const std::vector<Case> cases = {
        {3, 60, 40, {1, 3}, "1,3"},
        {1, 20, 10, {}, ""},
        {2, 2340, 14, {7, 2}, "Boss1,bat"},
    };
    for (const Case& c : cases) {
        std::string script = support::new_level(c.tileset, c.w, c.h, "menu");
        // Cuts the script at its last \"type 0\", the entry that ends the enemy selection, so that
        // the kinds can be typed before it. The ending is put back after the loop. If the helper's
        // script had no such line, erase would throw.
        script.erase(script.rfind("type 0\n"));
        for (int k : c.kinds) script += "type " + std::to_string(k) + "\nkey Enter\n";
        script += "type 0\nkey Enter\nframes 2\n" + std::string(support::save_and_leave);
        Outcome e = support::run_editor(dir_, script);
        ASSERT_EQ(e.status, 0) << e.err;
        std::vector<std::string> args = {"new",
                                         "--tileset",
                                         std::to_string(c.tileset),
                                         "--size",
                                         std::to_string(c.w) + "x" + std::to_string(c.h),
                                         "-o",
                                         "tool.vmp",
                                         "--force"};
        // With no enemies the option is left out altogether, which must equal ending the menu's
        // selection at once.
        if (!c.enemies.empty()) args.insert(args.end(), {"--enemies", c.enemies});
        Outcome r = tool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes made = bytes("tool.vmp"), menu = bytes("menu.vmp");
        // The sizes must agree before std::mismatch runs: it is given no end for the second range
        // and would read past a shorter file.
        ASSERT_EQ(made.size(), menu.size()) << c.w << " x " << c.h;
        const auto differ = std::mismatch(made.begin(), made.end(), menu.begin());
        EXPECT_EQ(differ.first, made.end())
            << c.w << " x " << c.h << ": byte " << (differ.first - made.begin());
        // The file is the header struct followed by one byte a tile, so 60 x 40 adds 2400 bytes to
        // the header.
        EXPECT_EQ(bytes("tool.vmp").size(), sizeof(mapinfo) + size_t(c.w) * size_t(c.h));
    }
}

TEST_F(Art, NewRefusesWhatTheMenuCouldNotMake) {
    // Three bytes that are no level at all: what counts is that the file exists, not what is in
    // it.
    write_bytes(at("there.vmp"), {1, 2, 3});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Each case has one fault and is otherwise complete, so the message can come from that fault
    // alone. 200 x 200 is 40000 tiles, above 32767. The file that already exists is the one case
    // with status 1, since its command line is well formed.
    const std::vector<Case> cases = {
        {{"--tileset", "4", "--size", "10x10", "-o", "n.vmp"},
         2,
         "--tileset 4 is none of 1 (Wood), 2 (Vornak), 3 (Cave)"},
        {{"--tileset", "1", "--size", "10-10", "-o", "n.vmp"}, 2, "--size 10-10 is not WIDTHxHEIGHT"},
        {{"--tileset", "1", "--size", "0x10", "-o", "n.vmp"}, 2, "width and height start at 1"},
        {{"--tileset", "1", "--size", "200x200", "-o", "n.vmp"}, 2, "at most 32767 tiles in all"},
        {{"--tileset", "1", "--size", "10x10", "--enemies", "8", "-o", "n.vmp"},
         2,
         "the game has no enemy kind 8"},
        {{"--tileset", "1", "--size", "10x10", "--enemies", "Dragon", "-o", "n.vmp"},
         2,
         "'Dragon' is neither"},
        {{"--tileset", "1", "--size", "10x10", "-o", "n.txt"}, 2, "must end in .vmp"},
        {{"--tileset", "1", "--size", "10x10", "-o", "there.vmp"},
         1,
         "there.vmp is already there; --force replaces it"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"new"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // n.vmp is the output of most of the cases, so one look at the end covers them together.
    EXPECT_FALSE(fs::exists(at("n.vmp")));
    EXPECT_EQ(bytes("there.vmp"), (Bytes{1, 2, 3}));
}
