// vmptool run as a process on a copy of the demo game folder: information, checks, pictures,
// and Tiled maps both ways, proved against the real Tiled where it is installed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "check.h"
#include "editor/VORNAK.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;
using support::IndexedPicture;
using support::Outcome;
using support::Picture;
using support::read_bytes;
using support::read_indexed_png;
using support::read_png;
using support::read_text;
using support::TempDir;
using support::write_bytes;
using support::write_text;

// Runs the built vmptool as a separate process in a scratch copy of the game folder, then compares
// its exit status, its messages and the files it writes with values worked out in the tests. Level
// builds a level file field by field and also serves as the expected result when an imported file
// is compared byte for byte. VmpTool makes the copy for each test, VmpToolWithTiled adds runs of
// Tiled itself, and HostileInput adds a deadline and ready-made exports. The rules behind check
// are also called in-process.
constexpr int kSide = 14;
// The check messages below put this at 675 bytes. Cell (x, y) is at kHeader + y * width + x, so
// cell (5, 3) of a level 20 wide is byte 675 + 60 + 5 = 740.
constexpr size_t kHeader = sizeof(mapinfo);                 // the first cell
// The flags are one byte each, so kind k has its flag at kChosen + k - 1: with kChosen at 653,
// Bear, kind 3, is at 655.
constexpr size_t kChosen = offsetof(mapinfo, vald_fiende);  // kind 1's flag

// Relative names in args are resolved from dir, the folder the process runs in. Tests that start
// the tool outside the game folder call this directly instead of going through the fixture's
// tool().
Outcome vmptool(const fs::path& dir, const std::vector<std::string>& args) {
    support::Command c;
    c.argv = {support::vmptool().string()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    return support::run(c);
}

// The pieces of `text` between `separator`s; a separator at the very end ends the last piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        // Text without a final separator still yields its last piece. "a,b" and "a,b," both give a
        // and b, "a,,b" keeps the empty piece in the middle, and an empty text gives no pieces.
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> lines(const std::string& text) { return split(text, '\n'); }

// A level file built field by field.
struct Level {
    // Zeroed as a whole, so slots and fields a test leaves alone are 0 in the file. The
    // byte-for-byte comparisons depend on that.
    mapinfo h{};
    Bytes grid;

    Level(int w, int height, int set) {
        h.bredd = INT16(w);
        h.hojd = INT16(height);
        h.tileset = INT8(set);
        // The grid's size is fixed here from the arguments. A test that changes bredd or hojd
        // afterwards gets a header that disagrees with the number of cells, which is how the
        // impossible sizes are made.
        grid.assign(size_t(w) * height, 0);
    }
    // Fills the slot and nothing more. The caller also has to set the kind's flag in vald_fiende
    // and count the slot in antalfiender, or leave them out on purpose to build a level that
    // breaks those rules.
    void enemy(int slot, int sort, int x, int y) {
        h.fiender[slot] = sakinfo{INT8(sort), INT16(x), INT16(y)};
    }
    // Rows follow one another from the top. The row length is read from h.bredd at each call, so a
    // changed width would make the same (x, y) name another cell. No range is checked.
    unsigned char& cell(int x, int y) { return grid[size_t(y) * h.bredd + x]; }
    // The file is the header's memory as it stands, followed by the grid, so the offsets in the
    // check messages are the struct's own field offsets.
    Bytes bytes() const {
        Bytes b(sizeof h);
        std::memcpy(b.data(), &h, sizeof h);
        b.insert(b.end(), grid.begin(), grid.end());
        return b;
    }
    void write(const fs::path& path) const { write_bytes(path, bytes()); }
};

// The low byte comes first, and the cast to 16 bits restores the sign: bytes 0xB8 0x0B give 3000,
// and 0xFD 0xFF give -3. The vector must reach at least to at + 1.
int16_t le16(const Bytes& b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }

// ---- pictures ----

// The game's palette as the display shows it.
std::vector<std::array<unsigned char, 3>> game_palette() {
    // Read from the game folder the copies are made of, not from the scratch copy, so a test that
    // damages its own palette does not change what is expected.
    const Bytes pal = read_bytes(support::game_dir() / "data/ulvane.pal");
    std::vector<std::array<unsigned char, 3>> colours(256);
    // Each entry is three bytes on a scale whose top is 63, stretched to 255 with the fraction
    // dropped: 63 becomes 255 and 32 becomes 8160 / 63 = 129.
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) colours[i][k] = static_cast<unsigned char>(pal[i * 3 + k] * 255 / 63);
    return colours;
}

// Pixel (x, y) of tile n as the editor draws it: from the tile file, or a colour square.
unsigned char tile_pixel(const Bytes& til, int tiles, int n, int x, int y) {
    // A tile is 14 x 14 = 196 bytes, row by row, so pixel (3, 1) of tile 2 is byte 392 + 14 + 3 =
    // 409. A number at or past `tiles` has no bytes in the file, and its square is filled with the
    // colour of that number.
    return n < tiles ? til[size_t(n) * 196 + size_t(y) * 14 + x] : static_cast<unsigned char>(n);
}

// ---- the tool on a copy of the game folder ----

class VmpTool : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so an unbuilt tool is reported once,
    // by its path, instead of as a row of odd failures.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(support::vmptool())) << support::vmptool() << " is not built";
        support::copy_game(dir_);
    }
    Outcome tool(const std::vector<std::string>& args) { return vmptool(dir_.path(), args); }
    fs::path at(const std::string& name) const { return dir_.path() / name; }
    // Reads from the scratch folder, so a test sees its own changes to a game file, such as a
    // shortened tileset.
    Bytes bytes(const std::string& name) const { return read_bytes(at(name).string()); }

    // Export, import, and the bytes that come back.
    Bytes round_trip(const std::string& level, const std::string& map) {
        // EXPECT is used because an ASSERT returns without a value and so cannot stand in a
        // function that returns one. After a failure the method goes on, and the caller's
        // comparison fails too.
        Outcome e = tool({"export", level, "-o", map});
        EXPECT_EQ(e.status, 0) << e.err;
        Outcome i = tool({"import", map, "-o", "back.vmp"});
        EXPECT_EQ(i.status, 0) << i.err;
        Bytes back = bytes("back.vmp");
        // Removed so that the next round trip in the same test cannot pick up this result if its
        // own import writes nothing.
        fs::remove(at("back.vmp"));
        return back;
    }

    // The test framework builds a new fixture object for each test, so each test has a folder of
    // its own and may delete or damage game files.
    TempDir dir_;
};

// A small valid level: a zombie and a bat on a wood level of 20 x 10.
Level small_level() {
    Level l(20, 10, 1);
    // Wood has 88 tiles, so the remainder keeps the numbers within 0..87 and check finds nothing.
    // The 200 cells run through the set twice and end with tile 199 - 176 = 23.
    for (size_t i = 0; i < l.grid.size(); ++i) l.grid[i] = static_cast<unsigned char>(i % 88);
    l.h.startx = 14;
    l.h.starty = 28;
    // Flags 0 and 1 stand for kinds 1 and 2, the sorts of the two enemies placed below. Flags,
    // filled slots and antalfiender have to agree for the level to count as valid.
    l.h.vald_fiende[0] = l.h.vald_fiende[1] = 1;
    l.enemy(0, 1, 10, 10);
    l.enemy(1, 2, 150, 40);
    l.h.antalfiender = 2;
    return l;
}

// A valid level of random size, tiles, enemies and unused fields.
Level random_level(std::mt19937& rng) {
    // Both ends are included, so pick(0, 9) has ten outcomes.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Tilesets 1 and 3 are listed twice, so each comes up two times in five and tileset 2, which
    // has no graphics, one time in five.
    static const int sets[] = {1, 1, 3, 3, 2};
    const int set = sets[pick(0, 4)];
    int w, h;
    // Four outcomes in ten are extreme shapes: one cell, the greatest width, the greatest height,
    // and a large square. 2340 x 14 = 32760 and 181 x 181 = 32761 both stay just under the 32767
    // cells a level may have.
    switch (pick(0, 9)) {
        case 0: w = 1, h = 1; break;
        case 1: w = 2340, h = 14; break;
        case 2: w = 14, h = 2340; break;
        case 3: w = 181, h = 181; break;
        default: w = pick(1, 120), h = pick(1, std::min(120, 32767 / w)); break;
    }
    Level l(w, h, set);
    // Tileset 2 has no tile graphics, so every byte is a valid number there. In the other two the
    // numbers stay below the set's size, since check would report those past it.
    const int tiles = set == 1 ? 88 : set == 3 ? 66 : 256;
    for (unsigned char& c : l.grid) c = static_cast<unsigned char>(pick(0, tiles - 1));
    // Gathers the chosen kinds, numbered from 1 while the flags count from 0. Enemies are drawn
    // from this list alone, because an enemy of a kind that is not chosen makes check complain.
    std::vector<int> kinds;
    for (int k = 0; k < 7; ++k)
        if (pick(0, 1)) {
            l.h.vald_fiende[k] = 1;
            kinds.push_back(k + 1);
        }
    // Positions are pixels: a map w cells wide has columns 0 to w * 14 - 1, and a start outside
    // them would be reported by check.
    l.h.startx = INT16(pick(0, w * kSide - 1));
    l.h.starty = INT16(pick(0, h * kSide - 1));
    // With no kind chosen there is nothing to place, and the random index below would be picked
    // from 0 to -1.
    const int n = kinds.empty() ? 0 : pick(0, 30);
    for (int i = 0; i < n; ++i)
        l.enemy(i, kinds[size_t(pick(0, int(kinds.size()) - 1))], pick(0, w * kSide - 1),
                pick(0, h * kSide - 1));
    // The enemies fill slots 0 to n - 1 without a gap, so the count equals the filled slots and
    // none lies beyond it.
    l.h.antalfiender = INT16(n);
    if (pick(0, 3) == 0)  // what a free slot holds besides its sort is carried too
        for (int i = n; i < 30; ++i) l.h.fiender[i].xkord = INT16(pick(-32768, 32767));
    if (pick(0, 1)) l.h.antalsaker = INT16(pick(-32768, 32767));
    // The three blocks are filled byte by byte, so any bit pattern may occur in them. Import can
    // give such a level back only if export carries the blocks whole.
    auto* raw = reinterpret_cast<unsigned char*>(&l.h);
    for (auto [from, size] : {std::pair{offsetof(mapinfo, saker), sizeof l.h.saker},
                              std::pair{offsetof(mapinfo, krosstiles), sizeof l.h.krosstiles},
                              std::pair{offsetof(mapinfo, exits), sizeof l.h.exits}})
        if (pick(0, 1))
            for (size_t i = 0; i < size; ++i) raw[from + i] = static_cast<unsigned char>(pick(0, 255));
    return l;
}

}  // namespace

// ---- the command line ----

TEST_F(VmpTool, HelpForTheProgramAndEachCommand) {
    Outcome r = tool({"--help"});
    EXPECT_EQ(r.status, 0);
    // Each name must appear in the general help, and each command's own --help must exit with 0
    // and show a usage line.
    for (const char* command :
         {"info", "check", "render", "export", "import", "palette", "tiles", "sprite", "new"}) {
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
        Outcome c = tool({command, "--help"});
        EXPECT_EQ(c.status, 0) << command;
        EXPECT_NE(c.out.find("Usage"), std::string::npos) << command;
    }
}

TEST_F(VmpTool, UnusableCommandLinesExitWithTwo) {
    small_level().write(at("lev.vmp"));
    // Several rows name a lev.tmx that this test never creates. A file that cannot be read gives
    // status 1, so the 2 shows that the command line is judged before the file is opened. Scales 0
    // and 17 lie just outside the range accepted, and ".vmp" is an extension with no name before
    // it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"render", "lev.vmp"},
        {"render", "lev.vmp", "-o", "x.png", "--scale", "0"},
        {"render", "lev.vmp", "-o", "x.png", "--scale", "17"},
        {"export", "lev.vmp", "-o", "lev.txt"},
        {"import", "lev.tmx"},
        {"import", "lev.tmx", "-o", "lev.txt"},
        {"import", "lev.tmx", "-o", ".vmp"},
        {"check", "lev.vmp", "--colour"},
    };
    for (const auto& args : cases) {
        Outcome r = tool(args);
        // The arguments joined into one line, only to tell in a failure message which case it was.
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_FALSE(r.err.empty()) << line;
    }
}

TEST_F(VmpTool, VersionAndUnknownCommands) {
    Outcome r = tool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vmptool 1.0\n");
    // The second argument does not matter: the command name is refused first, with status 2 and
    // the full list of commands.
    r = tool({"frobnicate", "lev.vmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "vmptool: unknown command 'frobnicate'; the commands are info, check, render, export, "
              "import, palette, tiles, sprite, new, tiled-extension (vmptool --help)\n");
    // Help names the game's files as this system writes paths, and check its exit statuses.
    r = tool({"--help"});
    EXPECT_NE(r.out.find("graphics/*.til"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\\'), std::string::npos) << r.out;
    r = tool({"check", "--help"});
    EXPECT_NE(r.out.find("Exit status: 0 no problems, 1 problems found"), std::string::npos) << r.out;
    // lev.tmx does not exist here, yet the message is about the output name, so that is checked
    // before the input is read.
    r = tool({"import", "lev.tmx", "-o", "lev.txt"});
    EXPECT_NE(r.err.find("must end in .vmp"), std::string::npos) << r.err;
}

TEST_F(VmpTool, FilesThatCannotBeReadAreErrors) {
    // The last row gives a folder where a level file is expected. Status 1 sets these apart from
    // the unusable command lines, which give 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "missing.vmp"},
                                                 {"check", "missing.vmp"},
                                                 {"render", "missing.vmp", "-o", "x.png"},
                                                 {"export", "missing.vmp", "-o", "x.tmx"},
                                                 {"import", "missing.tmx", "-o", "x.vmp"},
                                                 {"info", "graphics"}}) {
        Outcome r = tool(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("vmptool: "), std::string::npos) << args[0];
    }
    // A command that could not read its input must not leave an output file behind, not even an
    // empty one.
    EXPECT_FALSE(fs::exists(at("x.png")));
    EXPECT_FALSE(fs::exists(at("x.vmp")));
}

// ---- info ----

TEST_F(VmpTool, InfoTellsSizeTilesetHeroEnemiesAndUnusedFields) {
    // Built to show what info reports as it stands: a negative start position, a gap in the enemy
    // slots, more filled slots than the count says, and data in two fields the game leaves unused.
    Level l(40, 12, 3);
    l.h.startx = 20;
    l.h.starty = -3;
    l.h.vald_fiende[0] = l.h.vald_fiende[2] = 1;
    l.enemy(0, 1, 14, 28);
    l.enemy(1, 3, 100, 50);
    l.enemy(4, 40, 1, 2);  // a sort naming no kind is still listed
    l.h.antalfiender = 2;
    l.h.saker[3].sort = 5;
    l.h.exits[0].x = 7;
    l.write(at("lev.vmp"));

    Outcome r = tool({"info", "lev.vmp", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    // 40 x 12 cells at one byte each are the 480 bytes after the header.
    EXPECT_EQ(j["bytes"], kHeader + 480);
    EXPECT_EQ(j["width"], 40);
    EXPECT_EQ(j["height"], 12);
    EXPECT_EQ(j["tileset"], (json{{"number", 3}, {"name", "Cave"}, {"tiles", 66}}));
    EXPECT_EQ(j["hero"], (json{{"x", 20}, {"y", -3}}));
    EXPECT_EQ(j["chosen"], json::parse(R"([{"number":1,"name":"Zombie"},{"number":3,"name":"Bear"}])"));
    EXPECT_EQ(j["antalfiender"], 2);
    // Every filled slot is listed under its own number: slots 2 and 3 are empty and skipped, and
    // slot 4 is there although antalfiender is 2.
    EXPECT_EQ(j["enemies"], json::parse(R"([{"slot":0,"sort":1,"kind":"Zombie","x":14,"y":28},
                                             {"slot":1,"sort":3,"kind":"Bear","x":100,"y":50},
                                             {"slot":4,"sort":40,"kind":"sort 40","x":1,"y":2}])"));
    // krosstiles is left out of the list because all its bytes are 0.
    EXPECT_EQ(j["unused_fields_with_data"], json::parse(R"(["saker","exits"])"));

    r = tool({"info", "lev.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* want :
         {"size: 40 x 12 cells, 560 x 168 pixels", "tileset: 3 (Cave, 66 tiles)", "hero start: (20, -3)",
          "chosen enemies: Zombie, Bear", "enemies placed: 3 (antalfiender 2)", "  slot 1: Bear at (100, 50)",
          "unused fields holding data: saker, exits"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

// ---- check ----

TEST_F(VmpTool, CheckPassesTheDemoLevelsAndALevelWithoutTileGraphics) {
    // Tileset 2 has no tile graphics, so the number 200 in every cell is no problem, while in Wood
    // or Cave it would be reported.
    Level vornak(30, 12, 2);
    std::fill(vornak.grid.begin(), vornak.grid.end(), 200);
    vornak.write(at("vornak.vmp"));
    for (const char* level : {"forest.vmp", "caves.vmp", "vornak.vmp"}) {
        Outcome r = tool({"check", level});
        EXPECT_EQ(r.status, 0) << level << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "ok\n") << level;
    }
}

TEST_F(VmpTool, CheckListsEachProblemWithItsOffset) {
    // There are two places to damage the small level: `level` changes fields before the file is
    // made, `file` changes the finished bytes. An empty function is skipped.
    struct Case {
        const char* what;
        std::function<void(Level&)> level;
        std::function<void(Bytes&)> file;
        std::vector<std::string> expect;  // one a line, in order
    };
    // The offsets follow from the layout: enemy slot n starts at 13 + 5n with its sort, and its x
    // is one byte further, so slot 1 is at 18 and its x at 19. The flag of kind k is at 652 + k.
    // The small level is 675 + 200 = 875 bytes. A header cut at 600 loses the flags, which then
    // count as 0, so both enemies are also reported as not chosen.
    const std::vector<Case> cases = {
        {"a cell short",
         {},
         [](Bytes& b) { b.pop_back(); },
         {"offset 874 (grid): the file is 874 bytes, 675 + 20 x 10 = 875; the last 1 cells are missing"}},
        {"a byte over",
         {},
         [](Bytes& b) { b.push_back(0); },
         {"offset 875 (after the grid): the file is 876 bytes, 675 + 20 x 10 = 875; 1 bytes too many"}},
        {"cut in the header",
         {},
         [](Bytes& b) { b.resize(600); },
         {"offset 600 (header): the file ends 75 bytes short of the 675-byte header",
          "offset 13 (enemy slot 0, Zombie): the level does not choose Zombie (vald_fiende at offset 653)",
          "offset 18 (enemy slot 1, Bat): the level does not choose Bat (vald_fiende at offset 654)"}},
        {"no width",
         [](Level& l) { l.h.bredd = 0; },
         {},
         {"offset 4 (bredd, hojd): 0 x 10 cells. Not possible: width and height start at 1"}},
        {"too many cells",
         [](Level& l) { l.h.bredd = l.h.hojd = 200; },
         {},
         {"offset 4 (bredd, hojd): 200 x 200 cells. Not possible: at most 32767 tiles in all"}},
        {"unknown tileset",
         [](Level& l) { l.h.tileset = 7; },
         {},
         {"offset 12 (tileset): 7 is none of 1 (Wood), 2 (Vornak), 3 (Cave)"}},
        {"tiles past the set",
         [](Level& l) { l.cell(5, 3) = 88, l.cell(19, 9) = 255; },
         {},
         {"offset 740 (cell (5, 3)): tile 88, but Wood has 88 tiles",
          "offset 874 (cell (19, 9)): tile 255, but Wood has 88 tiles"}},
        {"count too high",
         [](Level& l) { l.h.antalfiender = 3; },
         {},
         {"offset 8 (antalfiender): 3, but 2 enemy slots are filled"}},
        {"a slot past the count",
         [](Level& l) { l.h.fiender[1] = {}, l.enemy(2, 2, 5, 5); },
         {},
         {"offset 23 (enemy slot 2, Bat): filled, but beyond antalfiender 2: it is not drawn and the game "
          "does not see it"}},
        {"a sort naming no kind",
         [](Level& l) { l.h.fiender[0].sort = 30; },
         {},
         {"offset 13 (enemy slot 0, sort 30): sort 30 names no enemy kind (1 to 22)"}},
        {"a kind not chosen",
         [](Level& l) { l.h.fiender[1].sort = 3; },
         {},
         {"offset 18 (enemy slot 1, Bear): the level does not choose Bear (vald_fiende at offset 655)"}},
        {"an enemy off the map",
         [](Level& l) { l.h.fiender[1].xkord = 280; },
         {},
         {"offset 19 (enemy slot 1, Bat): at (280, 40), outside the map (0..279, 0..139)"}},
        {"the hero off the map",
         [](Level& l) { l.h.startx = -4; },
         {},
         {"offset 0 (startx, starty): the hero starts at (-4, 28), outside the map (0..279, 0..139)"}},
        {"a flag neither 0 nor 1",
         [](Level& l) { l.h.vald_fiende[4] = 2; },
         {},
         {"offset 657 (vald_fiende, Tentacel): 2; a kind is chosen with 1 and left out with 0"}},
        {"a kind the game lacks",
         [](Level& l) { l.h.vald_fiende[9] = 1; },
         {},
         {"offset 662 (vald_fiende, kind 10): chosen, but the game has no enemy kind 10"}},
    };
    // The rules run in-process, against the game folder that is the current folder.
    {
        const support::WorkingDir game(dir_.path());
        for (const Case& c : cases) {
            // A new level for each case, so that one case's damage does not reach the next.
            Level l = small_level();
            if (c.level) c.level(l);
            Bytes file = l.bytes();
            if (c.file) c.file(file);
            std::vector<std::string> got;
            for (const vmp::Problem& p : vmp::check_level(file)) {
                ASSERT_TRUE(p.offset.has_value()) << c.what << ": " << p.what;
                // An offset equal to the file's size is allowed, since it marks the place where
                // bytes are missing: the file that is a cell short has 874 bytes and is reported
                // at offset 874.
                ASSERT_LE(*p.offset, file.size()) << c.what;
                got.push_back(p.text());
            }
            EXPECT_EQ(got, c.expect) << c.what;
        }
    }
    // The command prints the same list, and says so in its status.
    Level l = small_level();
    // One problem is enough to tie the command to the list: the same sentence on its output, and
    // status 1.
    l.h.antalfiender = 3;
    l.write(at("lev.vmp"));
    Outcome r = tool({"check", "lev.vmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "offset 8 (antalfiender): 3, but 2 enemy slots are filled\n");
}

TEST_F(VmpTool, CheckLooksInTheGameFolderItIsGiven) {
    small_level().write(at("lev.vmp"));
    // Each of the four changes below produces one line of the expected list. The level itself
    // stays valid, so everything reported comes from the game folder.
    fs::remove(at("graphics/zom.spr"));
    fs::remove(at("graphics/wood.til"));
    fs::remove(at("graphics/pointer.pic"));
    Bytes nfo = bytes("graphics/bat.nfo");
    nfo[16] = nfo[17] = 0;  // bredd 0
    write_bytes(at("graphics/bat.nfo"), nfo);
    fs::create_directory(at("elsewhere"));
    // Both ".." paths are taken from the folder the tool runs in, and that folder holds no game
    // files, so the findings can only come from the folder given with --game.
    Outcome r = vmptool(at("elsewhere"), {"check", "../lev.vmp", "--game", ".."});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "offset 12 (tileset Wood): the game folder has no graphics/wood.til",
                  "offset 653 (vald_fiende, Zombie): chosen, but the game folder has no graphics/zom.spr",
                  "offset 654 (vald_fiende, Bat): graphics/bat.nfo gives a sprite of 0 x 29 pixels, which "
                  "the editor cannot load",
                  "game folder: no graphics/pointer.pic, which the editor loads for every level"}));
    // What the editor takes without a word: a short tileset, a short or missing palette.
    support::copy_game(dir_);
    small_level().write(at("lev.vmp"));
    Bytes til = bytes("graphics/wood.til");
    // Wood needs 88 x 196 = 17248 bytes. 1000 bytes hold five whole tiles and the first 20 pixels
    // of a sixth.
    til.resize(1000);
    write_bytes(at("graphics/wood.til"), til);
    Bytes pal = bytes("data/ulvane.pal");
    // At three bytes an entry, 500 bytes hold entries 0 to 165 and two bytes of entry 166, so the
    // incomplete ones start at 166.
    pal.resize(500);
    write_bytes(at("data/ulvane.pal"), pal);
    r = tool({"check", "lev.vmp"});
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "offset 12 (tileset Wood): graphics/wood.til is 1000 bytes, short of the 17248 "
                  "of 88 tiles: the editor shows what is missing as colour 0",
                  "game folder: data/ulvane.pal is 500 bytes, short of 768: what is missing of "
                  "entries 166 to 255 the editor makes black"}));
    fs::remove(at("data/ulvane.pal"));
    r = tool({"check", "lev.vmp"});
    EXPECT_NE(
        r.out.find("game folder: no data/ulvane.pal: the editor shows every level in the wrong colours"),
        std::string::npos)
        << r.out;
    // Names are found whatever their case, as the editor finds them.
    small_level().write(at("lev.vmp"));
    // Brings back the whole tileset and the palette, so that the case of one file name is the only
    // thing out of the ordinary in the last check.
    support::copy_game(dir_);
    fs::rename(at("graphics/zom.spr"), at("graphics/ZOM.SPR"));
    r = tool({"check", "lev.vmp"});
    EXPECT_EQ(r.out, "ok\n");
}

// ---- render ----

TEST_F(VmpTool, RenderDrawsEveryTileThroughTheGamesPalette) {
    // Wider and higher than the editor's view, so the picture is made of several windows.
    Level l(25, 13, 1);
    // A fixed seed gives the same tiles on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (unsigned char& c : l.grid) c = static_cast<unsigned char>(rng() % 100);  // 88..99: colour squares
    // The last cell of the map gets the highest number there is, which tests the far corner and
    // the top of the colour range together.
    l.cell(24, 12) = 255;
    l.write(at("lev.vmp"));
    // The level's hero start is (0, 0), so without --no-objects the hero would cover tiles and the
    // comparison with bare tiles would fail.
    Outcome r = tool({"render", "lev.vmp", "-o", "lev.png", "--no-objects"});
    ASSERT_EQ(r.status, 0) << r.err;
    const IndexedPicture pic = read_indexed_png(at("lev.png"));
    ASSERT_EQ(pic.width, 25 * kSide);
    ASSERT_EQ(pic.height, 13 * kSide);
    EXPECT_EQ(pic.palette, game_palette());
    // -1 means that no palette entry is marked as see-through: a rendered level is opaque.
    EXPECT_EQ(pic.transparent, -1);
    const Bytes til = bytes("graphics/wood.til");
    // Dividing by 14 finds the cell and the remainder finds the pixel within its tile: column 30
    // is pixel 2 of cell 2.
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            ASSERT_EQ(pic.at(x, y), tile_pixel(til, 88, l.cell(x / kSide, y / kSide), x % kSide, y % kSide))
                << x << ", " << y;
}

TEST_F(VmpTool, RenderDrawsTheHeroAndTheEnemiesTheEditorDraws) {
    Level l(25, 13, 1);
    // The hero is 29 x 40, so it covers columns 290 to 318 and rows 130 to 169 and is cut by both
    // window edges. A picture pieced together wrongly would show a seam through it.
    l.h.startx = 290;  // across both window edges (300, 150)
    l.h.starty = 130;
    l.h.vald_fiende[0] = 1;
    // The zombie is 22 x 38, so from (335, 160) it would reach column 356 and row 197, past the
    // picture's 350 x 182. What lies outside has to be cut off, not wrapped to the other side.
    l.enemy(0, 1, 335, 160);  // sticks out of the map's corner
    l.enemy(1, 3, 100, 5);    // a kind the level does not choose: not loaded, not drawn
    l.enemy(2, 1, 200, 5);    // beyond antalfiender: not drawn
    l.h.antalfiender = 2;
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "lev.png"}).status, 0);
    const IndexedPicture pic = read_indexed_png(at("lev.png"));
    ASSERT_EQ(pic.width, 350);
    ASSERT_EQ(pic.height, 182);

    const Bytes til = bytes("graphics/wood.til"), hero = bytes("graphics/hero.spr"),
                zombie = bytes("graphics/zom.spr");
    // The expected picture starts as tile 0 repeated, since the grid of a new Level is all zeros.
    Bytes want(size_t(350) * 182);
    for (int y = 0; y < 182; ++y)
        for (int x = 0; x < 350; ++x) want[size_t(y) * 350 + x] = til[size_t(y % kSide) * 14 + x % kSide];
    // Copies the first frame at the start of a sprite file, skipping colour 31, which is
    // see-through. It clips at the right and bottom edges only, so x0 and y0 must not be negative.
    auto draw = [&](const Bytes& sprite, int w, int h, int x0, int y0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char c = sprite[size_t(y) * w + x];
                if (c != 31 && x0 + x < 350 && y0 + y < 182) want[size_t(y0 + y) * 350 + x0 + x] = c;
            }
    };
    // The two sprites do not overlap, since the hero ends at column 318 and the zombie starts at
    // 335, so the order of these calls does not affect the picture.
    draw(hero, 29, 40, 290, 130);
    draw(zombie, 22, 38, 335, 160);
    EXPECT_EQ(pic.indices, want);
}

TEST_F(VmpTool, RenderScalesEachPixelToASquare) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "one.png"}).status, 0);
    ASSERT_EQ(tool({"render", "lev.vmp", "-o", "three.png", "--scale", "3"}).status, 0);
    const IndexedPicture one = read_indexed_png(at("one.png")), three = read_indexed_png(at("three.png"));
    ASSERT_EQ(three.width, 3 * one.width);
    ASSERT_EQ(three.height, 3 * one.height);
    // Whole-number division maps three columns to one: 3, 4 and 5 all come from column 1 of the
    // unscaled picture.
    for (int y = 0; y < three.height; ++y)
        for (int x = 0; x < three.width; ++x)
            ASSERT_EQ(three.at(x, y), one.at(x / 3, y / 3)) << x << ", " << y;
}

TEST_F(VmpTool, RenderShowsWhatTheEditorsViewShows) {
    // The editor at scroll (0, 0), the pointer parked above the view where it draws nothing.
    Outcome e = support::run_editor(
        dir_,
        "type 2\ntype caves.vmp\nkey Enter\nmouse 320 3 0\nframes 3\ndump screen view.png\n"
        "key Esc\nframes 2\n");
    ASSERT_EQ(e.status, 0) << e.err;
    ASSERT_EQ(tool({"render", "caves.vmp", "-o", "caves.png"}).status, 0);
    const Picture view = read_png(at("view.png")), level = read_png(at("caves.png"));
    // The screen dump must be at its own size of 320 across, because the offsets below are counted
    // in screen pixels.
    ASSERT_EQ(view.width, 320);
    int compared = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 300; ++x) {
            // The 300 x 150 view lies 9 pixels from the left and 24 from the top of the screen,
            // while the rendered level starts at its own corner.
            const int sx = x + 9, sy = y + 24;
            // The status numbers the editor prints over its view.
            if ((sx >= 270 && sy >= 158 && sy < 168) || (sx >= 133 && sx < 150 && sy < 34)) continue;
            ASSERT_EQ(view.at(sx, sy), level.at(x, y)) << x << ", " << y;
            ++compared;
        }
    // Makes sure the exclusions leave a real comparison: of 300 x 150 = 45000 pixels the two
    // patches of numbers take 39 x 10 and 17 x 10, which leaves 44440.
    EXPECT_GT(compared, 40000);
}

// ---- export and import ----

TEST_F(VmpTool, ExportWritesTheMapItsTilesetsAndTheSprites) {
    fs::create_directory(at("out"));
    Outcome r = tool({"export", "caves.vmp", "-o", "out/caves.tmj"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes level = bytes("caves.vmp");
    // The header is read straight from the level's bytes, so the expected values do not pass
    // through the tool.
    mapinfo h;
    std::memcpy(&h, level.data(), sizeof h);

    const json m = json::parse(read_text(at("out/caves.tmj").string()));
    EXPECT_EQ(m["width"], int(h.bredd));
    EXPECT_EQ(m["tilewidth"], 14);
    // The sprites start at 257 = 1 + 256 whatever the size of the level's tileset, which leaves
    // room for every value a cell byte can have. The hero is then always 257 and enemy kind k is
    // 257 + k.
    EXPECT_EQ(m["tilesets"],
              json::parse(R"([{"firstgid":1,"source":"cave.tsj"},{"firstgid":257,"source":"sprites.tsj"}])"));
    ASSERT_EQ(m["layers"].size(), 2u);
    const json& tiles = m["layers"][0];
    EXPECT_EQ(tiles["type"], "tilelayer");
    ASSERT_EQ(tiles["data"].size(), level.size() - kHeader);
    // In Tiled's data 0 means an empty cell and this tileset starts at 1, so each tile number is
    // stored one higher.
    for (size_t i = 0; i < level.size() - kHeader; ++i)
        ASSERT_EQ(tiles["data"][i], level[kHeader + i] + 1) << i;
    const json& objects = m["layers"][1]["objects"];
    // The hero comes first and the enemies follow in slot order, so slot i is object i + 1.
    ASSERT_EQ(objects.size(), 1u + size_t(h.antalfiender));
    EXPECT_EQ(objects[0]["type"], "hero");
    EXPECT_EQ(objects[0]["gid"], 257);
    EXPECT_EQ(objects[0]["x"], int(h.startx));
    EXPECT_EQ(objects[0]["y"], int(h.starty));
    for (int i = 0; i < h.antalfiender; ++i) {
        const json& o = objects[size_t(i) + 1];
        EXPECT_EQ(o["gid"], 257 + h.fiender[i].sort);
        EXPECT_EQ(o["x"], int(h.fiender[i].xkord));
        EXPECT_EQ(o["y"], int(h.fiender[i].ykord));
        // The slot number travels as a property of the object, since Tiled has no notion of slots.
        EXPECT_EQ(o["properties"], (json{{{"name", "slot"}, {"type", "int"}, {"value", i}}}));
    }
    // Stays false if the property is absent, so a map without it fails instead of passing through
    // an empty loop.
    bool saw_tileset = false;
    for (const json& p : m["properties"])
        if (p["name"] == "tileset") saw_tileset = p["value"] == 3;
    EXPECT_TRUE(saw_tileset);

    // The tile sheet: the tileset's 66 real tiles, 11 to a row, and nothing else.
    const json sheet = json::parse(read_text(at("out/cave.tsj").string()));
    EXPECT_EQ(sheet["image"], "cave.png");
    EXPECT_EQ(sheet["tilecount"], 66);
    EXPECT_EQ(sheet["columns"], 11);
    // 11 tiles of 14 pixels are 154 across, and 66 tiles make 6 rows, 84 pixels high.
    const IndexedPicture png = read_indexed_png(at("out/cave.png"));
    ASSERT_EQ(png.width, 154);
    ASSERT_EQ(png.height, 84);
    EXPECT_EQ(png.palette, game_palette());
    const Bytes til = bytes("graphics/cave.til");
    // Tile n stands in column n % 11 and row n / 11: tile 13 is in column 2 of row 1, with its
    // corner at (28, 14).
    for (int n = 0; n < 66; ++n)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_EQ(png.at(n % 11 * kSide + x, n / 11 * kSide + y), tile_pixel(til, 66, n, x, y)) << n;

    // The sprites: the first frame of each kind, colour 31 see-through.
    const json sprites = json::parse(read_text(at("out/sprites.tsj").string()));
    // Tiled otherwise places a tile object by its bottom left corner in a map like this one. With
    // top left, the level's own coordinates can be used unchanged.
    EXPECT_EQ(sprites["objectalignment"], "topleft");
    // The hero is tile 0, followed by the seven kinds that have sprites, so a tile's id is its
    // kind number.
    ASSERT_EQ(sprites["tiles"].size(), 8u);
    EXPECT_EQ(sprites["tiles"][0]["image"], "sprites/hero.png");
    EXPECT_EQ(sprites["tiles"][7]["id"], 7);
    EXPECT_EQ(sprites["tiles"][7]["type"], "Boss1");
    const IndexedPicture boss = read_indexed_png(at("out/sprites/boss1.png"));
    ASSERT_EQ(boss.width, 90);
    ASSERT_EQ(boss.height, 87);
    EXPECT_EQ(boss.transparent, 31);
    const Bytes spr = bytes("graphics/boss1.spr");
    // Only the first 90 x 87 = 7830 bytes of the sprite file are compared, which is its first
    // frame.
    EXPECT_TRUE(std::equal(boss.indices.begin(), boss.indices.end(), spr.begin()));
}

TEST_F(VmpTool, ExportThenImportGivesBackTheDemoLevels) {
    // Each level goes through both the XML and the JSON form. Whole files are compared, so header
    // fields that Tiled has no place for must survive too.
    for (const char* level : {"forest.vmp", "caves.vmp"})
        for (const char* map : {"map.tmx", "map.tmj"})
            EXPECT_EQ(round_trip(level, map), bytes(level)) << level << " " << map;
}

TEST_F(VmpTool, NumbersPastTheTilesetGetATilesetOfTheirOwn) {
    struct Case {
        const char* what;
        Level level;
        std::vector<int> numbers;  // of the second tileset, in order
        json tilesets;
    };
    Level wood = small_level();  // tiles 0..87 only
    Level past = small_level();
    // 200 is placed twice and before 88, yet the expected list is 88, 200: each number once, in
    // rising order.
    past.cell(3, 0) = 200;
    past.cell(4, 0) = 88;
    past.cell(5, 0) = 200;
    Level vornak(4, 2, 2);  // no tile graphics: every number is one without
    // Gives 0, 10, 20, 0, 10, 20, 0, 10. In tileset 2 even number 0 has no graphics and goes into
    // the numbers tileset.
    for (size_t i = 0; i < vornak.grid.size(); ++i) vornak.grid[i] = static_cast<unsigned char>(i % 3 * 10);
    // The numbers tileset follows directly after the real tiles: at 89 after Wood's 88, and at 1
    // when there are none. The sprites stay at 257 in all three cases.
    const std::vector<Case> cases = {
        {"a clean level", wood, {}, json::parse(R"([{"firstgid":1,"source":"wood.tsj"},
                                                   {"firstgid":257,"source":"sprites.tsj"}])")},
        {"two numbers past wood's 88",
         past,
         {88, 200},
         json::parse(R"([{"firstgid":1,"source":"wood.tsj"},{"firstgid":89,"source":"lev-numbers.tsj"},
                         {"firstgid":257,"source":"sprites.tsj"}])")},
        {"a level without tile graphics",
         vornak,
         {0, 10, 20},
         json::parse(
             R"([{"firstgid":1,"source":"lev-numbers.tsj"},{"firstgid":257,"source":"sprites.tsj"}])")},
    };
    for (const Case& c : cases) {
        // The cases share one output name. Files left by the case before would make the existence
        // test below speak of the wrong export.
        for (const char* stale : {"lev-numbers.tsj", "lev-numbers.png"}) fs::remove(at(stale));
        c.level.write(at("lev.vmp"));
        Outcome r = tool({"export", "lev.vmp", "-o", "lev.tmj"});
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        const json m = json::parse(read_text(at("lev.tmj").string()));
        EXPECT_EQ(m["tilesets"], c.tilesets) << c.what;
        EXPECT_EQ(fs::exists(at("lev-numbers.tsj")), !c.numbers.empty()) << c.what;
        const int tiles = c.level.h.tileset == 1 ? 88 : 0;
        for (size_t i = 0; i < c.level.grid.size(); ++i) {
            const int n = c.level.grid[i];
            // A number without graphics is stored by its place in the list: 200 is at place 1, so
            // its cell holds 88 + 1 + 1 = 90. Import needs the tileset's `numbers` property to
            // turn that back into 200.
            const auto at_list = std::find(c.numbers.begin(), c.numbers.end(), n) - c.numbers.begin();
            ASSERT_EQ(m["layers"][0]["data"][i], n < tiles ? n + 1 : tiles + 1 + int(at_list)) << c.what << i;
        }
        if (!c.numbers.empty()) {
            const json set = json::parse(read_text(at("lev-numbers.tsj").string()));
            EXPECT_EQ(set["name"], "tile numbers without graphics") << c.what;
            EXPECT_EQ(set["tilecount"], c.numbers.size()) << c.what;
            // The list in the form the property has, such as "88,200", without spaces.
            std::string list;
            for (int n : c.numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
            EXPECT_EQ(set["properties"], (json{{{"name", "numbers"}, {"type", "string"}, {"value", list}}}));
            // Each number a square of its own colour, as the editor draws a tile it has no graphics for.
            const IndexedPicture png = read_indexed_png(at("lev-numbers.png"));
            // One square of 14 pixels for each number, in a single row and in the order of the
            // list.
            ASSERT_EQ(png.width, int(c.numbers.size()) * kSide) << c.what;
            ASSERT_EQ(png.height, kSide) << c.what;
            for (int x = 0; x < png.width; ++x)
                for (int y = 0; y < kSide; ++y)
                    ASSERT_EQ(png.at(x, y), c.numbers[size_t(x / kSide)]) << c.what;
        }
        Outcome i = tool({"import", "lev.tmj", "-o", "back.vmp"});
        ASSERT_EQ(i.status, 0) << c.what << "\n" << i.err;
        EXPECT_EQ(bytes("back.vmp"), c.level.bytes()) << c.what;
    }
}

TEST_F(VmpTool, MapPropertiesHaveReadableNamesAndTheEarlierOnesStillImport) {
    Level l = small_level();
    l.h.vald_fiende[9] = 1;  // a kind without a name goes by its number
    l.h.antalsaker = 3;
    l.h.saker[0].sort = 4;
    l.h.krosstiles[1].x = 9;
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    const json exported = json::parse(read_text(at("lev.tmj").string()));
    // Gathered by name because the order of properties does not matter here. Asking for an absent
    // name gives a null value, which equals none of the expected ones.
    std::map<std::string, json> props;
    for (const json& p : exported["properties"]) props[p["name"]] = p["value"];
    EXPECT_EQ(props["chosen_enemy_kinds"], "Zombie, Bat, 10");
    EXPECT_EQ(props["enemy_count"], 2);
    EXPECT_EQ(props["item_count"], 3);
    EXPECT_TRUE(props.count("items") && props.count("smashable_tiles")) << exported["properties"];
    for (const char* old :
         {"vald_fiende", "antalfiender", "antalsaker", "saker", "krosstiles", "enemy_kind_flags"})
        EXPECT_FALSE(props.count(old)) << old;

    // Imports an edited map and returns the level it makes. Each call writes over the files of the
    // call before, so the status is checked before the bytes are used.
    auto import = [&](const json& m) {
        write_text(at("edited.tmj"), m.dump());
        Outcome r = tool({"import", "edited.tmj", "-o", "back.vmp"});
        EXPECT_EQ(r.status, 0) << r.err;
        return bytes("back.vmp");
    };
    // The names an earlier export wrote, and its tileset of all 256 numbers (cell 3 holds 200).
    json old = exported;
    const std::map<std::string, std::string> renamed = {{"enemy_count", "antalfiender"},
                                                        {"item_count", "antalsaker"},
                                                        {"items", "saker"},
                                                        {"smashable_tiles", "krosstiles"}};
    // Turns the new property names back into the old ones and replaces the list of kinds by 22
    // flags, with ones at places 1, 2 and 10 for Zombie, Bat and kind 10.
    for (json& p : old["properties"]) {
        if (renamed.count(p["name"])) p["name"] = renamed.at(p["name"]);
        if (p["name"] == "chosen_enemy_kinds")
            p = {{"name", "vald_fiende"},
                 {"type", "string"},
                 {"value", "1,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0"}};
    }
    // The stored value is the tile number plus 1. 201 lies past Wood's 88 tiles but before the
    // sprites at 257, and it has to be read as tile 200 although no numbers tileset is named.
    old["layers"][0]["data"][3] = 201;
    Level want = l;
    want.cell(3, 0) = 200;
    EXPECT_EQ(import(old), want.bytes());

    // Kinds by name in any case or by number; flags other than 0 and 1 kept beside the list.
    l.h.vald_fiende[4] = 2;
    l.write(at("lev.vmp"));
    // The 2 in the Tentacel flag cannot be told by a list of chosen kinds, so the level comes back
    // whole only if the flag's value is written as well.
    EXPECT_EQ(round_trip("lev.vmp", "lev.tmx"), l.bytes());
    // Starts from the map exported before the flag became 2, so the list of kinds is the only
    // thing that decides the flags here.
    json edited = exported;
    for (json& p : edited["properties"])
        if (p["name"] == "chosen_enemy_kinds") p["value"] = "zombie,2, BEAR , kind 10";
    // The edited list names kinds 1, 2, 3 and 10, in mixed case, with stray spaces and by number.
    // Compared with l, Bear is gained and the 2 is gone.
    want = l;
    want.h.vald_fiende[4] = 0;
    want.h.vald_fiende[2] = 1;
    EXPECT_EQ(import(edited), want.bytes());
}

TEST_F(VmpTool, TheGameFolderIsTheLevelsOwnUnlessGiven) {
    fs::create_directories(at("elsewhere/out"));
    const fs::path elsewhere = at("elsewhere");
    // No --game is given and the current folder has no game files, so the tool has to find them
    // beside the level it reads.
    Outcome r = vmptool(elsewhere, {"export", "../caves.vmp", "-o", "out/caves.tmx"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The tile sheet goes beside the map that was written, not into the game folder and not into
    // the current one.
    EXPECT_TRUE(fs::exists(at("elsewhere/out/cave.png")));
    r = vmptool(elsewhere, {"check", "../caves.vmp"});
    EXPECT_EQ(r.out, "ok\n") << r.err;
    r = vmptool(elsewhere, {"render", "../caves.vmp", "-o", "caves.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --game still says where: here a folder without the game's files.
    r = vmptool(elsewhere, {"render", "../caves.vmp", "-o", "x.png", "--game", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the game folder has no data/ulvane.pal"), std::string::npos) << r.err;
}

// The files named on the command line are this system's paths: a name that differs from a file
// beside it only in case is another file, and a backslash is part of the name.
TEST_F(VmpTool, OutputFilesAreThePathsNamedExactly) {
    // Known contents for the lower-case neighbours, so that any write to them shows at the end.
    const Bytes keep = {'k', 'e', 'e', 'p'};
    for (const char* other : {"shot.png", "caves.tmx", "back.vmp", "new.vmp"}) {
        std::ofstream(at(other), std::ios::binary).write(reinterpret_cast<const char*>(keep.data()), 4);
    }
    struct Case {
        std::vector<std::string> args;
        const char* made;
    };
    // The order matters: the two imports read the Caves.tmx that the second case writes.
    const Case cases[] = {
        {{"render", "caves.vmp", "-o", "SHOT.PNG"}, "SHOT.PNG"},
        {{"export", "caves.vmp", "-o", "Caves.tmx"}, "Caves.tmx"},
        {{"import", "Caves.tmx", "-o", "BACK.vmp"}, "BACK.vmp"},
        {{"import", "Caves.tmx", "-o", "sub\\back.vmp"}, "sub\\back.vmp"},
        {{"new", "--tileset", "1", "--size", "3x2", "-o", "NEW.vmp"}, "NEW.vmp"},
    };
    for (const Case& c : cases) {
        Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 0) << c.made << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(at(c.made))) << c.made;
    }
    // The existence tests above do not look inside the files. These two comparisons show that the
    // oddly named outputs hold the right level.
    EXPECT_EQ(bytes("BACK.vmp"), bytes("caves.vmp"));
    EXPECT_EQ(bytes("sub\\back.vmp"), bytes("caves.vmp"));
    // The backslash stayed part of one file name and made no folder.
    EXPECT_FALSE(fs::exists(at("sub")));
    for (const char* other : {"shot.png", "caves.tmx", "back.vmp", "new.vmp"})
        EXPECT_EQ(bytes(other), keep) << other;
}

TEST_F(VmpTool, ImportWarnsOfWhatCheckWouldReportAndWritesTheLevel) {
    Level l = small_level();
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    json m = json::parse(read_text(at("lev.tmj").string()));
    // Index 21 is row 1, column 1 of a map 20 wide. The value 100 stands for tile 99, and the cell
    // is byte 675 + 21 = 696 of the level written.
    m["layers"][0]["data"][21] = 100;                // cell (1, 1): wood tile 99, past the 88
    m["layers"][1]["objects"][0]["x"] = -20;         // the hero
    // The map is 10 x 14 = 140 pixels high, so 140 is the first row outside 0..139.
    m["layers"][1]["objects"][2]["y"] = 10 * kSide;  // the bat, just below the map
    write_text(at("lev.tmj"), m.dump());
    Outcome r = tool({"import", "lev.tmj", "-o", "out.vmp"});
    // Warnings leave the status at 0: the level can be stored as it is, and the user is only told
    // what check would say.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        lines(r.err),
        (std::vector<std::string>{
            "vmptool: warning: out.vmp: offset 696 (cell (1, 1)): tile 99, but Wood has 88 tiles",
            "vmptool: warning: out.vmp: offset 0 (startx, starty): the hero starts at (-20, 28), outside "
            "the map (0..279, 0..139)",
            "vmptool: warning: out.vmp: offset 19 (enemy slot 1, Bat): at (150, 140), outside the map "
            "(0..279, 0..139)"}));
    // The imported level keeps the odd values exactly as they were given. Nothing is pulled back
    // into range.
    Level want = l;
    want.cell(1, 1) = 99;
    want.h.startx = -20;
    want.h.fiender[1].ykord = 140;
    EXPECT_EQ(bytes("out.vmp"), want.bytes());
    // A clean level imports without a word.
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    r = tool({"import", "lev.tmj", "-o", "out.vmp"});
    EXPECT_EQ(r.err, "");
}

TEST_F(VmpTool, ExportThenImportGivesBackRandomValidLevels) {
    // The fixed seed makes the 300 levels the same on each run, so the level number in a failure
    // message is enough to find the level again.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 300; ++i) {
        const Level l = random_level(rng);
        l.write(at("lev.vmp"));
        // For the first ten levels check has to agree that random_level builds valid levels, since
        // the test's claim is about those.
        if (i < 10) {
            EXPECT_EQ(tool({"check", "lev.vmp"}).out, "ok\n") << "level " << i;
        }
        // Odd rounds go through XML and even ones through JSON, so both forms meet many shapes of
        // level.
        ASSERT_EQ(round_trip("lev.vmp", i % 2 ? "map.tmx" : "map.tmj"), l.bytes())
            << "level " << i << ": " << l.h.bredd << " x " << l.h.hojd << ", tileset " << int(l.h.tileset);
    }
}

TEST_F(VmpTool, EnemiesWithoutSpritesTravelAsMarkedRectangles) {
    // A kind the game has no files for, and a sort naming no kind: kept, though not drawable.
    Level l = small_level();
    // Flag 12 belongs to kind 13. The sort -7 placed next fits the signed byte of the slot but
    // names nothing.
    l.h.vald_fiende[12] = 1;
    l.enemy(2, 13, 30, 30);
    l.enemy(3, -7, 40, 40);
    l.h.antalfiender = 4;
    fs::remove(at("graphics/bat.spr"));  // and a kind whose sprite is missing
    l.write(at("lev.vmp"));
    Outcome e = tool({"export", "lev.vmp", "-o", "map.tmj"});
    ASSERT_EQ(e.status, 0) << e.err;
    // The absent sprite is only a warning: the export still succeeds, and the Bat is kept as an
    // object without a picture.
    EXPECT_NE(e.err.find("warning: the game folder has no graphics/bat.spr: Bat is left out"),
              std::string::npos)
        << e.err;
    const json m = json::parse(read_text(at("map.tmj").string()));
    const json& objects = m["layers"][1]["objects"];
    // The hero and four enemies. The first enemy, the Zombie, still has its sprite and so its tile
    // 257 + 1 = 258.
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[1]["gid"], 258);
    // The Bat, kind 13 and sort -7 have no picture to point at. Without a tile number, import has
    // to learn their sort from the object in another way.
    for (size_t i : {2u, 3u, 4u}) EXPECT_FALSE(objects[i].contains("gid")) << i;
    EXPECT_EQ(objects[4]["name"], "sort -7");
    Outcome i = tool({"import", "map.tmj", "-o", "back.vmp"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(bytes("back.vmp"), l.bytes());
}

TEST_F(VmpTool, ImportTakesTheChangesMadeInTiled) {
    const Bytes original = bytes("forest.vmp");
    const int width = le16(original, 4);

    // TMX: two cells repainted and the enemy of slot 1 moved.
    ASSERT_EQ(tool({"export", "forest.vmp", "-o", "map.tmx"}).status, 0);
    std::string tmx = read_text(at("map.tmx").string());
    // 21 is the length of the opening tag, so `from` is the first character of the cell text and
    // `to` is just past its last.
    const size_t from = tmx.find("<data encoding=\"csv\">") + 21, to = tmx.find("</data>");
    std::vector<std::string> cells;
    // A row may end in a comma. split adds no empty piece for a closing separator, so the count
    // below comes out right, and a blank line adds nothing.
    for (const std::string& row : lines(tmx.substr(from, to - from))) {
        const std::vector<std::string> numbers = split(row, ',');
        cells.insert(cells.end(), numbers.begin(), numbers.end());
    }
    ASSERT_EQ(cells.size(), original.size() - kHeader);
    // Row 3, column 4, counted from 0. The value stored is the tile number plus 1.
    cells[3 * size_t(width) + 4] = "31";  // tile 30
    cells.back() = "88";                  // tile 87
    // The cells go back as one long line without row breaks, so import has to find the rows by
    // counting cells.
    std::string csv = "\n";
    for (size_t i = 0; i < cells.size(); ++i) csv += cells[i] + (i + 1 < cells.size() ? "," : "\n");
    tmx.replace(from, to - from, csv);
    // Object 1 is the hero and object 2 is slot 0, so slot 1 is object 3.
    const size_t object = tmx.find("<object id=\"3\"");
    const size_t x = tmx.find(" x=\"", object) + 4;
    tmx.replace(x, tmx.find('"', x) - x, "600");
    // Searched for only after x has been replaced, since the new text may differ in length and
    // shift what follows.
    const size_t y = tmx.find(" y=\"", object) + 4;
    tmx.replace(y, tmx.find('"', y) - y, "101.6");  // Tiled may leave fractions: the nearest pixel
    write_text(at("map.tmx"), tmx);
    Outcome r = tool({"import", "map.tmx", "-o", "edited.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes want = original;
    want[kHeader + 3 * size_t(width) + 4] = 30;
    want.back() = 87;
    // Slot 1 starts at 13 + 5 with its sort, followed by x and y, low byte first. 600 is 2 x 256 +
    // 88, so the bytes are 88 and 2, and y becomes 102 and 0.
    want[13 + 5 + 1] = 600 & 0xFF;
    want[13 + 5 + 2] = 600 >> 8;
    want[13 + 5 + 3] = 102;
    want[13 + 5 + 4] = 0;
    EXPECT_EQ(bytes("edited.vmp"), want);

    // JSON: the enemies of slots 0 and 1 deleted, one of a kind the level did not choose added:
    // the slots close up, the new one comes last, the count follows and the new kind is chosen.
    const char* names[] = {"Zombie", "Bat", "Bear", "Fishman", "Tentacel", "Snake", "Boss1"};
    // Finds the first of the seven kinds that the level does not choose, counted from 0. The
    // ASSERT stops the test if the demo level chooses them all, because there would be no new kind
    // to place.
    int kind = 0;
    while (kind < 7 && original[kChosen + size_t(kind)] == 1) ++kind;
    ASSERT_LT(kind, 7);
    ASSERT_EQ(tool({"export", "forest.vmp", "-o", "map.tmj"}).status, 0);
    json m = json::parse(read_text(at("map.tmj").string()));
    json& objects = m["layers"][1]["objects"];
    // Object 0 is the hero, so this removes objects 1 and 2, the enemies of slots 0 and 1.
    objects.erase(objects.begin() + 1, objects.begin() + 3);
    // The hero is 257 and kinds count from 1, so a kind counted from 0 needs one more. The new
    // object has no slot property.
    objects.push_back({{"id", 40}, {"gid", 257 + kind + 1}, {"x", 70}, {"y", 80}});
    write_text(at("map.tmj"), m.dump());
    r = tool({"import", "map.tmj", "-o", "edited.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: " + std::string(names[kind]) + " is placed, so the level now chooses it"),
              std::string::npos)
        << r.err;
    const int count = le16(original, 8);
    // With two enemies deleted, at least one old one must remain, or closing up the slots would
    // not be tested.
    ASSERT_GE(count, 3);
    // Two enemies fewer and one more make count - 1. The property still holds the old count, and
    // the number of objects wins over it.
    EXPECT_NE(r.err.find("note: enemy_count is " + std::to_string(count - 1) +
                         ", the number of enemies (the map property enemy_count said " +
                         std::to_string(count) + ")"),
              std::string::npos)
        << r.err;
    want = original;
    // Only the low byte needs changing: a level has at most 30 enemies, so the high byte is 0
    // before and after.
    want[8] = static_cast<unsigned char>(count - 1);
    const size_t slot = 5;
    // The ranges overlap when more than two slots move, hence memmove. With five enemies, slots 2,
    // 3 and 4 become 0, 1 and 2, the new one takes slot 3, and slot 4 is cleared.
    std::memmove(&want[13], &want[13 + 2 * slot], slot * size_t(count - 2));  // slots 2.. become 0..
    const unsigned char added[] = {static_cast<unsigned char>(kind + 1), 70, 0, 80, 0};
    std::memcpy(&want[13 + slot * size_t(count - 2)], added, slot);
    std::fill_n(&want[13 + slot * size_t(count - 1)], slot, 0);
    want[kChosen + size_t(kind)] = 1;
    EXPECT_EQ(bytes("edited.vmp"), want);
}

TEST_F(VmpTool, ImportRefusesWhatALevelCannotHoldAndWritesNothing) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "map.tmj"}).status, 0);
    const json exported = json::parse(read_text(at("map.tmj").string()));
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string expect;
    };
    auto objects = [](json& m) -> json& { return m["layers"][1]["objects"]; };
    // Tiled keeps flips in the top bits of a cell's number: 0x80000000 is horizontal, 0x40000000
    // vertical and 0x20000000 diagonal. 0xA0000000 is therefore horizontal and diagonal together,
    // which Tiled uses for a quarter turn. The messages name the cell as (index % 20, index / 20),
    // so index 21 is cell (1, 1).
    const std::vector<Case> cases = {
        {"a flipped cell", [](json& m) { m["layers"][0]["data"][5] = 6u | 0x80000000u; },
         "layer 'tiles', cell (5, 0): flipped horizontally; level tiles cannot be flipped or rotated"},
        {"a rotated cell", [](json& m) { m["layers"][0]["data"][21] = 1u | 0xA0000000u; },
         "layer 'tiles', cell (1, 1): flipped horizontally and flipped diagonally (rotated)"},
        {"an empty cell", [](json& m) { m["layers"][0]["data"][0] = 0; },
         "layer 'tiles', cell (0, 0): empty; every cell of a level holds a tile"},
        {"a sprite in the tile layer", [](json& m) { m["layers"][0]["data"][1] = 258; },
         "layer 'tiles', cell (1, 0): a tile of tileset 'sprites', not of the level's tileset 1"},
        {"a tile of a tileset of its own",
         [](json& m) {
             m["tilesets"].push_back({{"firstgid", 300},
                                      {"name", "other"},
                                      {"tilewidth", 14},
                                      {"tileheight", 14},
                                      {"tilecount", 4},
                                      {"columns", 2},
                                      {"image", "other.png"}});
             // The new tileset starts at 300, so 301 is its second tile. The number itself is
             // valid, and only the tileset it belongs to is wrong.
             m["layers"][0]["data"][2] = 301;
         },
         "layer 'tiles', cell (2, 0): a tile of tileset 'other', not of the level's tileset 1"},
        {"a map too wide", [](json& m) { m["width"] = 2341; },
         "map: 2341 x 10 cells. Not possible: width and height up to 2340"},
        {"more enemies than slots",
         [&](json& m) {
             // 29 more enemies beside the Zombie and the Bat make 31, one above the limit.
             for (int i = 0; i < 29; ++i)
                 objects(m).push_back({{"id", 100 + i}, {"gid", 258}, {"x", i}, {"y", 0}});
         },
         "map: 31 enemies; a level holds at most 30"},
        {"a rotated enemy", [&](json& m) { objects(m)[1]["rotation"] = 90; },
         "object 2 'Zombie': rotated by 90 degrees; sprites stand upright"},
        {"a flipped enemy", [&](json& m) { objects(m)[1]["gid"] = 258u | 0x40000000u; },
         "object 2 'Zombie': flipped vertically; sprites are drawn as they are"},
        {"a resized enemy", [&](json& m) { objects(m)[1]["width"] = 44; },
         "object 2 'Zombie': resized to 44 x 38; its sprite is 22 x 38"},
        {"an enemy of tile-layer tiles", [&](json& m) { objects(m)[1]["gid"] = 5; },
         "object 2 'Zombie': a tile of tileset 'wood'; the hero and the enemies are tiles of the sprites "
         "tileset"},
        {"an object of no kind",
         [&](json& m) {
             objects(m).push_back({{"id", 9}, {"name", "note"}, {"x", 1}, {"y", 1}});
         },
         "object 9 'note': neither the hero nor an enemy"},
        {"two heroes",
         [&](json& m) {
             // Copied before the append, and given an id of its own so that the message can tell
             // the two heroes apart.
             json second = objects(m)[0];
             second["id"] = 12;
             objects(m).push_back(second);
         },
         "map: 2 hero objects (object 1 'hero', object 12 'hero'); a level has one hero start"},
        {"no hero", [&](json& m) { objects(m).erase(objects(m).begin()); },
         "map: no hero object; the level needs the hero's start"},
        {"an enemy beyond 16 bits", [&](json& m) { objects(m)[2]["x"] = 40000; },
         "object 3 'Bat': x position 40000 is beyond -32768..32767"},
        {"an infinite map", [](json& m) { m["infinite"] = true; }, "map: infinite; a level has a fixed size"},
        {"a second tile layer", [](json& m) { m["layers"].push_back(m["layers"][0]); },
         "layer 'tiles': a second tile layer; a level has one layer of tiles"},
        {"an image layer",
         [](json& m) {
             m["layers"].push_back({{"type", "imagelayer"}, {"name", "sketch"}});
         },
         "layer 'sketch': a layer of the kind imagelayer, which a level cannot hold"},
        {"flags that are not 22",
         [](json& m) {
             m["properties"].push_back({{"name", "enemy_kind_flags"}, {"value", "1,1"}});
         },
         "map property enemy_kind_flags: is not 22 comma-separated flags, one for each enemy kind"},
        {"a kind that is none of the game's",
         [](json& m) {
             // Both Dragon and 23 are impossible, but the message looked for is the one about
             // Dragon, which comes first.
             for (json& p : m["properties"])
                 if (p["name"] == "chosen_enemy_kinds") p["value"] = "Zombie, Dragon, 23";
         },
         "map property chosen_enemy_kinds: 'Dragon' is neither an enemy kind (Zombie, Bat, Bear, Fishman, "
         "Tentacel, Snake, Boss1) nor a number from 1 to 22"},
        {"cells that are not base64",
         [](json& m) {
             m["layers"][0]["encoding"] = "base64";
             m["layers"][0]["data"] = "**";
         },
         "layer 'tiles': the base64 cell data is damaged"},
    };
    // Stands in for a level the user already has. The same three bytes must still be there after
    // each refusal, which rules out opening the output before the map is known to be good.
    const Bytes before = {1, 2, 3};
    for (const Case& c : cases) {
        // A copy for each case, so that the edits do not pile up and each message comes from one
        // change.
        json m = exported;
        c.edit(m);
        write_text(at("map.tmj"), m.dump());
        write_bytes(at("out.vmp"), before);
        Outcome r = tool({"import", "map.tmj", "-o", "out.vmp"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("cannot import map.tmj; nothing was written"), std::string::npos)
            << c.what << "\n"
            << r.err;
        // The two spaces belong to the expected text: the reasons are indented below the line that
        // says nothing was written.
        EXPECT_NE(r.err.find("  " + c.expect), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(bytes("out.vmp"), before) << c.what;
    }
}

TEST_F(VmpTool, ImportReadsTiledsOtherCellEncodingsAndEmbeddedTilesets) {
    // A 3 x 2 wood level whose cells are tiles 0 to 5, in each of the ways Tiled can keep them.
    small_level().write(at("lev.vmp"));
    // Run for the wood.tsx it leaves in the folder, which the maps below refer to.
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmx"}).status, 0);
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="3" height="2"
     tilewidth="14" tileheight="14" infinite="0">
 <properties><property name="tileset" type="int" value="1"/></properties>
 <tileset firstgid="1" source="wood.tsx"/>
 <layer id="1" name="tiles" width="3" height="2">
)";
    const std::string tail = R"(
 </layer>
 <objectgroup id="2" name="objects">
  <object id="1" type="hero" x="3" y="4" width="29" height="40"/>
 </objectgroup>
</map>
)";
    // All four hold the numbers 1 to 6, that is tiles 0 to 5. The base64 forms pack each as four
    // bytes, low byte first, so 24 bytes in all, which the last two compress first.
    const std::vector<std::pair<const char*, std::string>> encodings = {
        {"xml",
         "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"3\"/><tile gid=\"4\"/><tile gid=\"5\"/><tile "
         "gid=\"6\"/></data>"},
        {"base64", "<data encoding=\"base64\">\n   AQAAAAIAAAADAAAABAAAAAUAAAAGAAAA\n  </data>"},
        {"zlib", "<data encoding=\"base64\" compression=\"zlib\">eJxjZGBgYAJiZiBmAWJWIGYDYgAA+AAW</data>"},
        {"gzip",
         "<data encoding=\"base64\" "
         "compression=\"gzip\">H4sIAAAAAAACA2NkYGBgAmJmIGYBYlYgZgNiAL4Hb68YAAAA</data>"},
    };
    // The map names no enemies and no further properties, so everything besides size, tileset,
    // cells and hero start has to come out as 0.
    Level want(3, 2, 1);
    for (int i = 0; i < 6; ++i) want.grid[size_t(i)] = static_cast<unsigned char>(i);
    want.h.startx = 3;
    want.h.starty = 4;
    for (const auto& [what, data] : encodings) {
        write_text(at("enc.tmx"), std::string(head).append(data).append(tail));
        Outcome r = tool({"import", "enc.tmx", "-o", "enc.vmp"});
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(bytes("enc.vmp"), want.bytes()) << what;
    }
    // A compression that is not supported has to be named in the refusal, not reported as damaged
    // data.
    write_text(at("enc.tmx"),
               head + "<data encoding=\"base64\" compression=\"zstd\">KLUv/QBYAAA=</data>" + tail);
    Outcome r = tool({"import", "enc.tmx", "-o", "zstd.vmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("layer 'tiles': cell data compressed with zstd cannot be read"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(at("zstd.vmp")));

    // The tileset kept inside the map rather than beside it.
    std::string tsx = read_text(at("wood.tsx").string());
    // Drops the XML declaration, which may stand only at the very start of a document and not in
    // the middle of the map.
    tsx = tsx.substr(tsx.find("<tileset"));
    // 8 is the length of "<tileset". The first tile number belongs to the map and not to the
    // tileset file, so it has to be added when the tileset moves inside.
    tsx.insert(tsx.find("<tileset") + 8, " firstgid=\"1\"");
    std::string embedded = head;
    const std::string reference = " <tileset firstgid=\"1\" source=\"wood.tsx\"/>";
    embedded.replace(embedded.find(reference), reference.size(), tsx);
    write_text(at("embedded.tmx"), embedded + encodings[0].second + tail);
    r = tool({"import", "embedded.tmx", "-o", "embedded.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes("embedded.vmp"), want.bytes());
}

// ---- against the real Tiled ----

namespace {

// The fixture for tests that also need Tiled's own programs. Where either one is absent from the
// path the test is skipped, not failed, so the suite still runs on machines without Tiled.
class VmpToolWithTiled : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        if (!support::on_path("tiled") || !support::on_path("tmxrasterizer"))
            GTEST_SKIP() << "Tiled is not installed";
        fs::create_directories(at("home/xdg"));
        // Qt expects its runtime folder to be open to the owner only and complains about one with
        // wider permissions.
        fs::permissions(at("home/xdg"), fs::perms::owner_all);
    }
    // Tiled without a display, keeping its settings out of the user's home.
    Outcome tiled(const std::string& program, const std::vector<std::string>& args) {
        support::Command c;
        c.argv = {program};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = dir_.path();
        c.env = {{"QT_QPA_PLATFORM", "offscreen"},
                 {"HOME", at("home").string()},
                 {"XDG_RUNTIME_DIR", at("home/xdg").string()}};
        return support::run(c);
    }
    // Our map converted by Tiled into its other format, then imported.
    Bytes through_tiled(const std::string& level, const std::string& map, const std::string& converted,
                        const std::vector<std::string>& options = {}) {
        // Takes the way a user's level takes: our export, a save by Tiled in the other format, our
        // import. EXPECT is used because the function returns a value.
        Outcome e = tool({"export", level, "-o", map});
        EXPECT_EQ(e.status, 0) << e.err;
        std::vector<std::string> args = options;
        // The format Tiled is asked for follows the last three letters of the target: tmx stays
        // tmx, and tiled.tmj is written as json. Extra options go before it.
        args.insert(args.end(),
                    {"--export-map", converted.substr(converted.size() - 3) == "tmx" ? "tmx" : "json", map,
                     converted});
        Outcome t = tiled("tiled", args);
        EXPECT_EQ(t.status, 0) << t.err;
        Outcome i = tool({"import", converted, "-o", "back.vmp"});
        EXPECT_EQ(i.status, 0) << i.err;
        Bytes back = bytes("back.vmp");
        fs::remove(at("back.vmp"));
        return back;
    }
};

// Levels beyond the demo ones: random valid ones, one without tile graphics, and one whose
// tile numbers pass its tileset (drawn as colour squares).
std::vector<Level> more_levels() {
    std::vector<Level> levels;
    levels.reserve(10);
    // A fixed seed, so both tests that call this work on the same levels.
    std::mt19937 rng(99);
    for (int i = 0; i < 8; ++i) levels.push_back(random_level(rng));
    Level vornak(30, 20, 2);
    // The product is cut to one byte. 7 shares no factor with 256, so the first 256 of the 600
    // cells already hold every number once.
    for (size_t i = 0; i < vornak.grid.size(); ++i) vornak.grid[i] = static_cast<unsigned char>(i * 7);
    levels.push_back(vornak);
    Level past = small_level();
    // Every third cell gets a number from 88 upwards. The remainder by 168 = 256 - 88 keeps the
    // sum within a byte.
    for (size_t i = 0; i < past.grid.size(); i += 3) past.grid[i] = static_cast<unsigned char>(88 + i % 168);
    levels.push_back(past);
    return levels;
}

}  // namespace

TEST_F(VmpToolWithTiled, TiledReadsEveryMapWeWriteAsWeWroteIt) {
    // Each level is kept with the bytes expected back, so the loop treats demo levels and built
    // ones alike.
    std::vector<std::pair<std::string, Bytes>> levels = {{"forest.vmp", bytes("forest.vmp")},
                                                         {"caves.vmp", bytes("caves.vmp")}};
    int n = 0;
    for (const Level& l : more_levels()) {
        const std::string name = "more" + std::to_string(n++) + ".vmp";
        l.write(at(name));
        levels.push_back({name, l.bytes()});
    }
    for (const auto& [name, level] : levels) {
        EXPECT_EQ(through_tiled(name, "ours.tmx", "tiled.tmj"), level) << name << ": TMX to JSON";
        // The grid as Tiled itself wrote it: the tileset's tiles from 1, the numbers past them after.
        const json m = json::parse(read_text(at("tiled.tmj").string()));
        ASSERT_EQ(m["layers"][0]["data"].size(), level.size() - kHeader) << name;
        // Byte 12 of the header is the tileset number. Tileset 2 counts as 0 tiles, so all its
        // cells belong to the numbers tileset.
        const int tiles = level[12] == 1 ? 88 : level[12] == 3 ? 66 : 0;
        for (size_t i = kHeader; i < level.size(); ++i) {
            // For a number without graphics it is enough that it lies above the real tiles: its
            // exact place depends on the list, and the import just before has already proved it
            // reads back.
            const int gid = m["layers"][0]["data"][i - kHeader];
            if (level[i] < tiles) ASSERT_EQ(gid, level[i] + 1) << name;
            else ASSERT_GT(gid, tiles) << name;
        }
        EXPECT_EQ(through_tiled(name, "ours.tmj", "tiled.tmx"), level) << name << ": JSON to TMX";
    }
    // Here Tiled copies the tilesets into the map, so import has to work without the files beside
    // it.
    EXPECT_EQ(through_tiled("caves.vmp", "ours.tmx", "embedded.tmj", {"--embed-tilesets"}),
              bytes("caves.vmp"));
}

TEST_F(VmpToolWithTiled, TiledDrawsOurMapsAsRenderDoes) {
    int n = 0;
    std::vector<std::string> names = {"forest.vmp", "caves.vmp"};
    for (const Level& l : more_levels()) {
        names.push_back("more" + std::to_string(n++) + ".vmp");
        l.write(at(names.back()));
    }
    for (const std::string& name : names) {
        // Objects are left out on both sides, since Tiled is told to hide that layer. That way the
        // odd enemies of the random levels play no part in the comparison.
        ASSERT_EQ(tool({"render", name, "-o", "ours.png", "--no-objects"}).status, 0) << name;
        const Picture ours = read_png(at("ours.png"));
        for (const char* map : {"map.tmx", "map.tmj"}) {
            ASSERT_EQ(tool({"export", name, "-o", map}).status, 0) << name;
            // Each round writes the same name. A picture left from the round before could
            // otherwise be taken for this one.
            fs::remove(at("tiled.png"));
            Outcome t =
                tiled("tmxrasterizer", {"--no-smoothing", "--hide-layer", "objects", map, "tiled.png"});
            ASSERT_EQ(t.status, 0) << name << " " << map << "\n" << t.err;
            const Picture theirs = read_png(at("tiled.png"));
            ASSERT_EQ(theirs.width, ours.width) << name << " " << map;
            ASSERT_EQ(theirs.height, ours.height) << name << " " << map;
            EXPECT_TRUE(theirs.rgba == ours.rgba) << name << " " << map;
            // Every fourth byte from the third on is opacity. With all of them at 255, two
            // pictures cannot match merely by being see-through.
            for (size_t i = 3; i < ours.rgba.size(); i += 4) ASSERT_EQ(ours.rgba[i], 255) << name;
        }
    }
}

TEST_F(VmpToolWithTiled, TiledTakesAnExportedTilesPictureAsATileset) {
    // A map of one row holding each cave tile once, its tileset the picture tiles export wrote.
    ASSERT_EQ(tool({"tiles", "export", "graphics/cave.til", "-o", "cave-art.png"}).status, 0);
    // Builds "1,2,...,66": with a tileset that starts at 1, column n - 1 of the map shows tile n -
    // 1.
    std::string cells;
    for (int n = 1; n <= 66; ++n) cells += std::to_string(n) + (n < 66 ? "," : "");
    // The size and the 11 columns are stated by hand, so the picture has to be laid out as Tiled
    // counts tiles, left to right and then down, without margins.
    write_text(at("art.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="66" height="1" tilewidth="14"
     tileheight="14" infinite="0" nextlayerid="2" nextobjectid="1">
 <tileset firstgid="1" name="cave" tilewidth="14" tileheight="14" tilecount="66" columns="11">
  <image source="cave-art.png" width="154" height="84"/>
 </tileset>
 <layer id="1" name="tiles" width="66" height="1">
  <data encoding="csv">)" + cells +
                                  R"(</data>
 </layer>
</map>
)");
    Outcome t = tiled("tmxrasterizer", {"--no-smoothing", "art.tmx", "art.png"});
    ASSERT_EQ(t.status, 0) << t.err;
    const Picture pic = read_png(at("art.png"));
    ASSERT_EQ(pic.width, 66 * kSide);
    ASSERT_EQ(pic.height, kSide);
    const Bytes til = bytes("graphics/cave.til");
    const auto colours = game_palette();
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < pic.width; ++x) {
            // The tile is found from the column, then its pixel, and the byte there is an index
            // into the palette.
            const auto& c = colours[til[size_t(x / kSide) * 196 + size_t(y) * 14 + x % kSide]];
            // The picture's pixel is one number with red in the top byte and opacity in the
            // lowest, so 255 there means opaque.
            ASSERT_EQ(pic.at(x, y), uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 | uint32_t(c[2]) << 8 | 255)
                << x << ", " << y;
        }
}

TEST_F(VmpToolWithTiled, TiledDrawsTheHeroAndTheEnemiesAsTheEditorDoes) {
    // In the demo levels every enemy is one the editor draws.
    for (const char* name : {"forest.vmp", "caves.vmp"}) {
        ASSERT_EQ(tool({"render", name, "-o", "ours.png"}).status, 0) << name;
        const Picture ours = read_png(at("ours.png"));
        for (const char* map : {"map.tmx", "map.tmj"}) {
            ASSERT_EQ(tool({"export", name, "-o", map}).status, 0) << name;
            Outcome t = tiled("tmxrasterizer", {"--no-smoothing", map, "tiled.png"});
            ASSERT_EQ(t.status, 0) << name << " " << map << "\n" << t.err;
            // Compares sprites, see-through pixels and drawing order at once, since one wrong
            // pixel makes the pictures differ.
            EXPECT_TRUE(read_png(at("tiled.png")).rgba == ours.rgba) << name << " " << map;
        }
    }
}

// ---- hostile files and paths ----

namespace {

// The tool with a deadline, so that a tool that waits forever fails the test instead of hanging it.
Outcome vmptool_within(const fs::path& dir, const std::vector<std::string>& args) {
    support::Command c;
    c.argv = {support::vmptool().string()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    c.patience = std::chrono::seconds(60);
    return support::run(c);
}

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed, and a byte above 127 would
        // then fill the upper bits with ones.
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        // Three bytes make 24 bits, read as four digits of 6 bits. Where bytes run out, '=' takes
        // the place of a digit: the single byte 1 gives the values 0 and 16, so "AQ==".
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A 3 x 2 wood map around `tileset` (its <tileset> elements) and `data` (the layer's <data>).
std::string tmx(const std::string& tileset, const std::string& data) {
    // Everything apart from the two arguments is fixed and valid: the map imports with kWoodRef
    // and plain cells, so a refusal is due to the part a test put in.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="3" height="2"
     tilewidth="14" tileheight="14" infinite="0">
 <properties><property name="tileset" type="int" value="1"/></properties>
)" + tileset +
           R"(
 <layer id="1" name="tiles" width="3" height="2">
)" + data + R"(
 </layer>
 <objectgroup id="2" name="objects">
  <object id="1" type="hero" x="3" y="4" width="29" height="40"/>
 </objectgroup>
</map>
)";
}

// Relative to the map, so wood.tsx has to be in the same folder. HostileInput's SetUp puts it
// there.
const std::string kWoodRef = R"( <tileset firstgid="1" source="wood.tsx"/>)";
// Tests swap this exact run of numbers for another with a regular expression, so a change here has
// to be made in their patterns too.
const std::string kCsv = R"(<data encoding="csv">1,2,3,4,5,6</data>)";

class HostileInput : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        small_level().write(at("lev.vmp"));
        // The two exports leave wood.tsx and wood.tsj behind as well, which the maps of these
        // tests refer to.
        ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmx"}).status, 0);
        ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmj"}).status, 0);
    }
    // Hides the fixture's tool() for calls made in these tests. It is not virtual, so VmpTool's
    // own methods, such as round_trip, still run without the deadline.
    Outcome tool(const std::vector<std::string>& args) { return vmptool_within(dir_.path(), args); }
    // Imports `map`, expecting a refusal that says `expect`, and no level written.
    void refused(const std::string& what, const std::string& map, const std::string& expect) {
        // Cleared first, so that the existence test at the end speaks of this import alone.
        fs::remove(at("out.vmp"));
        Outcome r = tool({"import", map, "-o", "out.vmp"});
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(expect), std::string::npos) << what << "\n" << r.err;
        EXPECT_FALSE(fs::exists(at("out.vmp"))) << what;
    }
};

}  // namespace

TEST_F(HostileInput, FoldersAndSpecialFilesAreRefusedByName) {
    // Opening a FIFO for reading normally waits until something opens it for writing, and nothing
    // here does. The tool has to look at the kind of file before it opens it.
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_directory(at("folder.tmx"));
    // A link with a level's name to a device that never ends. The message keeps the name of the
    // link, which is what the user typed.
    fs::create_symlink("/dev/zero", at("zero.vmp"));
    const std::string dir = dir_.path().string();
    // Tilesets named by a map: each is refused, naming the path it stands for.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {".", dir + "/. is a folder"},          {"/", "/ is a folder"},
        {"/dev/zero", "/dev/zero is a device"}, {"/dev/urandom", "/dev/urandom is a device"},
        {"pipe", dir + "/pipe is a FIFO"},
    };
    for (const auto& [source, expect] : sources) {
        write_text(at("map.tmx"), tmx(" <tileset firstgid=\"1\" source=\"" + source + "\"/>", kCsv));
        refused("source " + source, "map.tmx", "tileset: " + expect);
        // The same source again in the JSON form, since XML and JSON maps both name tilesets by
        // path and must refuse alike.
        json m = json::parse(read_text(at("wood.tmj").string()));
        m["tilesets"][0]["source"] = source;
        write_text(at("map.tmj"), m.dump());
        refused("source " + source + " in JSON", "map.tmj", "tileset: " + expect);
    }
    // The map itself, and levels given to each command that reads one.
    refused("a folder as the map", "folder.tmx", "map: " + dir + "/folder.tmx is a folder");
    refused("a FIFO as the map", "pipe", "map: " + dir + "/pipe is a FIFO");
    const std::vector<std::pair<std::vector<std::string>, std::string>> levels = {
        {{"check", "zero.vmp"}, "zero.vmp is a device"},
        {{"info", "pipe"}, "pipe is a FIFO"},
        {{"info", "--json", "."}, ". is a folder"},
        {{"render", "pipe", "-o", "x.png"}, "pipe is a FIFO"},
        {{"export", "zero.vmp", "-o", "x.tmx"}, "zero.vmp is a device"},
    };
    for (const auto& [args, expect] : levels) {
        Outcome r = tool(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1] << "\n" << r.err;
        EXPECT_NE(r.err.find(expect), std::string::npos) << args[0] << "\n" << r.err;
    }
}

TEST_F(HostileInput, NoFileIsReadPastTheSizeItsFormatCanNeed) {
    // The largest level there can be still reads; a byte more is refused before it is read.
    Level biggest(151, 217, 2);  // 32767 cells
    biggest.h.startx = biggest.h.starty = 20;
    biggest.write(at("big.vmp"));
    EXPECT_EQ(tool({"check", "big.vmp"}).out, "ok\n");
    Bytes more = biggest.bytes();
    // The sizes in the header still describe a valid level, so what refuses the file is its length
    // alone.
    more.push_back(0);
    write_bytes(at("big.vmp"), more);
    for (const char* command : {"check", "info"}) {
        Outcome r = tool({command, "big.vmp"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE(r.err.find("big.vmp is 33443 bytes, more than the 33442 it may have"), std::string::npos)
            << command << "\n"
            << r.err;
    }
    // A map or a tileset of more than 64 MB (sparse: the test writes none of it).
    for (const char* name : {"huge.tmx", "huge.tsx"}) {
        write_text(at(name), "");
        // One byte above 64 x 1048576 = 67108864.
        fs::resize_file(at(name), (64 << 20) + 1);
    }
    refused("a huge map", "huge.tmx", "huge.tmx is 67108865 bytes, more than the 67108864 it may have");
    write_text(at("map.tmx"), tmx(R"( <tileset firstgid="1" source="huge.tsx"/>)", kCsv));
    refused("a huge tileset", "map.tmx", "huge.tsx is 67108865 bytes");
}

TEST_F(HostileInput, DeeplyNestedJsonIsRefusedBeforeAnythingWalksIt) {
    // The nesting is added to the finished text. No json value of that depth is ever built here,
    // so the test itself does not have to walk one.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    json m = json::parse(read_text(at("wood.tmj").string()));
    std::string text = m.dump();
    const std::string marker = "\"properties\":[";
    // Goes in as the first entry of the first properties list in the text. The comma after it
    // relies on that list having an entry already.
    text.insert(text.find(marker) + marker.size(), R"({"name":"deep","type":"class","value":)" + deep + "},");
    write_text(at("map.tmj"), text);
    refused("a property nested 100,000 deep", "map.tmj",
            "map.tmj: nests arrays and objects more than 64 deep");

    std::string tsj = read_text(at("wood.tsj").string());
    // Becomes the first member of the tileset's object, again with a comma because others follow.
    // The map itself is unchanged, so the refusal comes from the tileset file it names.
    tsj.insert(tsj.find('{') + 1, R"("deep":)" + deep + ",");
    write_text(at("wood.tsj"), tsj);
    refused("a tileset nested 100,000 deep", "wood.tmj", "nests arrays and objects more than 64 deep");
}

TEST_F(HostileInput, CompressedCellsInflateNoFurtherThanTheLayerNeeds) {
    // 6 cells need 24 bytes; these streams hold 64 MB of zeros.
    const std::string zeros(64 << 20, '\0');
    for (const char* compression : {"zlib", "gzip"}) {
        z_stream z{};
        // 15 asks for a zlib wrapper, and adding 16 asks for gzip. The tool is told which to
        // expect by the compression attribute, so both have to match.
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, std::string(compression) == "gzip" ? 31 : 15, 9,
                               Z_DEFAULT_STRATEGY),
                  Z_OK);
        // deflateBound gives room enough for the result in any case, so a single call with
        // Z_FINISH completes the stream. The spare room is cut off afterwards.
        std::string packed(deflateBound(&z, zeros.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        write_text(at("bomb.tmx"), tmx(kWoodRef, std::string("<data encoding=\"base64\" compression=\"") +
                                                     compression + "\">" + base64(packed) + "</data>"));
        refused(compression, "bomb.tmx",
                std::string("layer 'tiles': the ") + compression + " cell data holds more than 6 cells");
    }
    // A layer larger than a level can be is refused before its cells are read.
    write_text(at("wide.tmx"),
               std::regex_replace(tmx(kWoodRef, kCsv), std::regex("width=\"3\" height=\"2\">"),
                                  "width=\"100000\" height=\"100000\">"));
    // The closing bracket in the pattern makes it match the layer only, as the map's height is
    // followed by a line break. The map stays 3 x 2, so it is the layer's size that is refused.
    refused("a huge layer", "wide.tmx",
            "layer 'tiles': 100000 x 100000 cells, more than the 32767 a layer may have");
}

TEST_F(HostileInput, NumbersBeyondTheirFieldsAreRefusedByName) {
    const json exported = json::parse(read_text(at("wood.tmj").string()));
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string expect;
    };
    // The form of the numbers in the messages shows how they were held. Whole numbers too large
    // for 64 bits are parsed as floating point, so 444444444444444444444 appears as
    // 4.4444444444444446e+20. 3000000000 fits as an integer and is printed in full, while 5e9 was
    // written as floating point and keeps its ".0".
    const std::vector<Case> cases = {
        {"a width past 64 bits", [](json& m) { m["width"] = json::parse("444444444444444444444"); },
         "wood.tmj: width is 4.4444444444444446e+20, outside -2147483648..2147483647"},
        {"a height far below", [](json& m) { m["height"] = -1e300; },
         "wood.tmj: height is -1e+300, outside -2147483648..2147483647"},
        {"a width past 32 bits", [](json& m) { m["width"] = 3000000000u; },
         "wood.tmj: width is 3000000000, outside -2147483648..2147483647"},
        {"a first tile number past 32 bits", [](json& m) { m["tilesets"][0]["firstgid"] = 1e19; },
         "tileset: firstgid is 1e+19, outside 0..4294967295"},
        {"a layer width past 64 bits",
         [](json& m) { m["layers"][0]["width"] = json::parse("18446744073709551616"); },
         "layer 'tiles': width is 1.8446744073709552e+19, outside"},
        {"an object's tile past 32 bits", [](json& m) { m["layers"][1]["objects"][1]["gid"] = 5e9; },
         "gid is 5000000000.0, outside 0..4294967295"},
    };
    for (const Case& c : cases) {
        json m = exported;
        c.edit(m);
        // Writes over the exported map, which is why it was read once before the loop.
        write_text(at("wood.tmj"), m.dump());
        refused(c.what, "wood.tmj", c.expect);
    }
}

TEST_F(HostileInput, EachExternalTilesetIsReadOnceAndInlineOnesAreFoundBySearch) {
    // 4,000 references to one tileset file, each its own range of tile numbers; the cells use
    // the last. Then 20,000 tilesets kept in the map, listed out of order.
    std::string refs = kWoodRef;
    // Each reference gets 256 numbers of its own. The last starts at 1 + 256 x 4000 = 1024001, the
    // number the sixth cell is given, so it has to resolve to tile 0 of that range.
    for (int i = 1; i <= 4000; ++i)
        refs += "\n <tileset firstgid=\"" + std::to_string(1 + 256 * i) + "\" source=\"wood.tsx\"/>";
    write_text(at("many.tmx"),
               std::regex_replace(tmx(refs, kCsv), std::regex("1,2,3,4,5,6"), "1,2,3,4,5,1024001"));
    Outcome r = tool({"import", "many.tmx", "-o", "many.vmp"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(bytes("many.vmp").back(), 0);  // tile 0 of the last range

    std::string inline_sets;
    // Counts down, so the tilesets stand in the map in falling order of their first number and a
    // search has to sort them first. Number 15001 is 1000 + 14001, hence s14001.
    for (int i = 20000; i >= 1; --i)
        inline_sets += "\n <tileset firstgid=\"" + std::to_string(1000 + i) + "\" name=\"s" +
                       std::to_string(i) +
                       "\" tilewidth=\"14\" tileheight=\"14\" tilecount=\"1\" columns=\"1\"/>";
    write_text(at("inline.tmx"), std::regex_replace(tmx(kWoodRef + inline_sets, kCsv),
                                                    std::regex("1,2,3,4,5,6"), "1,2,3,4,5,15001"));
    r = tool({"import", "inline.tmx", "-o", "inline.vmp"});
    EXPECT_EQ(r.status, 1);
    // The sixth cell of a map 3 wide is (2, 1). Naming the right tileset among 20,000 proves that
    // the lookup found the right range.
    EXPECT_NE(r.err.find("cell (2, 1): a tile of tileset 's14001', not of the level's tileset 1"),
              std::string::npos)
        << r.err.substr(0, 2000);
}

TEST_F(HostileInput, InfoWritesANameThatIsNotUtf8WithoutLosingIt) {
    const std::string name = "k\xe4llare.vmp";  // Latin-1, as copied from an old disk
    small_level().write(at(name));
    Outcome r = tool({"info", "--json", name});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    // The byte 0xE4 is not valid UTF-8 here, and JSON text has to be, so it is shown as the
    // replacement character, bytes EF BF BD.
    EXPECT_EQ(j["file"], "k\xef\xbf\xbdllare.vmp");
    // The original bytes in hexadecimal, from which the exact name can be recovered. The field
    // appears only when the readable name has lost something.
    EXPECT_EQ(j["file_hex"], "6be46c6c6172652e766d70");
    r = tool({"info", "--json", "lev.vmp"});
    EXPECT_FALSE(json::parse(r.out).contains("file_hex"));
}

TEST_F(HostileInput, ExportReplacesLinksWhereItsOwnFilesGo) {
    fs::create_directories(at("out"));
    fs::create_directories(at("elsewhere"));
    write_text(at("elsewhere/victim"), "mine");
    fs::create_directory(at("elsewhere/sprites"));
    // Every one of these names is a file that export writes by itself beside the map. Written
    // through the link, each would land in the victim file.
    for (const char* name : {"wood.tsx", "wood.png", "sprites.tsx"})
        fs::create_symlink("../elsewhere/victim", at(std::string("out/") + name));
    fs::create_directory_symlink("../elsewhere/sprites", at("out/sprites"));
    Outcome r = tool({"export", "lev.vmp", "-o", "out/map.tmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The target keeps its text, so the links were replaced and not followed.
    EXPECT_EQ(read_text(at("elsewhere/victim").string()), "mine");
    // The same for the linked folder: the sprites went into a new real folder and none reached the
    // old target.
    EXPECT_TRUE(fs::is_empty(at("elsewhere/sprites")));
    for (const char* name : {"wood.tsx", "wood.png", "sprites.tsx", "sprites"})
        EXPECT_FALSE(fs::is_symlink(at(std::string("out/") + name))) << name;
    EXPECT_TRUE(fs::exists(at("out/sprites/hero.png")));
    // The file named on the command line is saved through its link, as the editor saves.
    write_text(at("elsewhere/map.tmx"), "old");
    fs::create_symlink("../elsewhere/map.tmx", at("out/linked.tmx"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "out/linked.tmx"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(at("out/linked.tmx")));
    // Both maps come from the same level and name their tilesets relative to the same folder, so
    // their text is identical.
    EXPECT_EQ(read_text(at("elsewhere/map.tmx").string()), read_text(at("out/map.tmx").string()));
}

TEST_F(HostileInput, OutputNamesUpToTheLongestAFolderTakes) {
    // 255 bytes is the usual longest name on a file system. A longer name derived from the
    // output's, for a temporary file say, could not be created there, so saving has to manage
    // without one.
    const std::string stem(251, 'n');  // with the extension, 255 bytes
    Outcome r = tool({"export", "lev.vmp", "-o", stem + ".tmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tool({"import", stem + ".tmx", "-o", stem + ".vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes(stem + ".vmp"), small_level().bytes());
}
