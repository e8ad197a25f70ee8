// Writes the fuzz targets' seed corpus: levels saved by the editor's own map file code and the
// demo levels, blits and boxes at the edges their contracts name, key streams for each read,
// and game folders from the demo data with one file made short, empty or impossible.
//
//   fuzz_seeds OUT_DIR GAME_DIR
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "platform/headless/headless.h"
#include "platform/session/format.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Set once in main before the seed functions run; seed() and level() both build their paths from
// it.
fs::path out_dir;
int written = 0;

// Writes one input to out_dir/target/name, making the target's folder at need. A name used twice
// for one target replaces the earlier file, yet written still goes up, so names have to differ
// within a target.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(out_dir / target);
    std::ofstream(out_dir / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ++written;
}

// A file that cannot be opened reads as empty, the same as an empty one, so callers test for
// existence first where the difference matters.
Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Low byte first, the order in which fuzz::Input::u16 puts a number together. Negative values go
// out in two's complement: -5 becomes FB FF and i16() reads it back as -5.
void put16(Bytes& b, int v) {
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// ---- map files ----

struct Foe {
    // sort counts from 1, while the kinds given to level() count from 0: sort 2 is the enemy whose
    // flag is vald_fiende[1]. A sort of 0 names no kind, and the map target's drawing skips it.
    int sort, x, y;
};

// A level written by savemap, as the editor writes it.
Bytes level(int w, int h, int tileset, std::initializer_list<int> kinds, std::initializer_list<Foe> foes,
            int startx = 0, int starty = 0) {
    // mapsaker is a global that still holds the level built before, so without this its kinds and
    // enemies would turn up in the next seed.
    std::memset(&mapsaker, 0, sizeof mapsaker);
    mapsaker.bredd = static_cast<INT16>(w);
    mapsaker.hojd = static_cast<INT16>(h);
    mapsaker.tileset = static_cast<INT8>(tileset);
    // The cast keeps the low 16 bits, so a caller's 65532 is stored with the same bits as -4.
    mapsaker.startx = static_cast<INT16>(startx);
    mapsaker.starty = static_cast<INT16>(starty);
    for (int k : kinds) mapsaker.vald_fiende[k] = 1;
    int n = 0;
    for (const Foe& f : foes) {
        mapsaker.fiender[n].sort = static_cast<INT8>(f.sort);
        mapsaker.fiender[n].xkord = static_cast<INT16>(f.x);
        mapsaker.fiender[n].ykord = static_cast<INT16>(f.y);
        ++n;
    }
    mapsaker.antalfiender = static_cast<INT16>(n);
    // savemap is given only a path and takes the level from the editor's globals, so the size has
    // to stand here as well as in the header.
    kartbredd = mapsaker.bredd;
    karthojd = mapsaker.hojd;
    std::vector<UINT8> grid(size_t(w) * size_t(h));
    // The values run from 0 to 288 and wrap at 256, so cell 30 gets 90 and cell 96 gets 32.
    // Numbers past the last of a set's 88 or 66 tiles thus occur in all but the smallest grids.
    for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<UINT8>(i % 97 * 3);
    // map only borrows the vector's memory here. It must be set back to null before grid goes out
    // of scope, and nothing may free it in between.
    map = grid.data();
    // The file lies directly in out_dir, not in a target's folder, and is removed once read, so it
    // does not become a seed itself.
    const fs::path file = out_dir / ".level.vmp";
    if (!savemap(file.c_str())) {
        std::fprintf(stderr, "fuzz_seeds: cannot save %s\n", file.c_str());
        std::exit(1);
    }
    map = nullptr;
    Bytes bytes = read_all(file);
    fs::remove(file);
    return bytes;
}

// Levels at the limits of the format. Damaged ones are first saved whole by level() and then
// changed byte by byte, because savemap writes only what the globals describe.
void map_seeds(const fs::path& game) {
    for (const char* demo : {"forest.vmp", "caves.vmp"})
        if (fs::exists(game / demo)) seed("mapfile", demo, read_all(game / demo));
    seed("mapfile", "one-cell", level(1, 1, 1, {}, {}));
    // A cell is 14 pixels wide and high, so this map is 308 x 154, just larger than the view: the
    // map target's far scroll position comes to 308 - 301 = 7 and 154 - 151 = 3.
    seed("mapfile", "view-sized", level(22, 11, 3, {0, 1}, {{1, 0, 0}, {2, 294, 140}}, 150, 60));
    // 14 x 2340 = 32760 cells, just under the limit of 32767. The height in pixels is also 2340 x
    // 14 = 32760, so positions near the bottom barely fit in 16 signed bits.
    seed("mapfile", "tall", level(14, 2340, 1, {2, 6}, {{3, -200, 30000}, {7, 100, 32700}}));
    // The map target makes tiles for tilesets 1 and 3 only, so with 2 the map is drawn while tile
    // is null.
    seed("mapfile", "no-tiles", level(30, 20, 2, {3}, {{4, 5, 5}, {0, 9, 9}, {4, -30, -30}}));
    seed("mapfile", "unknown-tileset", level(40, 30, 7, {4, 5}, {{5, 20, 20}, {6, 400, 300}}, 65532, 65000));
    Bytes counted = level(25, 12, 1, {0, 1, 2, 3, 4, 5, 6}, {{1, 10, 10}, {2, 50, 50}, {7, 90, 90}});
    // The count was 3. 31 is also one more than the 30 slots the map target's drawing loop visits
    // at most.
    counted[8] = 31;  // more enemies counted than slots filled
    seed("mapfile", "overcounted", counted);
    Bytes cut = level(60, 40, 3, {1}, {{2, 70, 70}});
    // The whole grid is 60 x 40 = 2400 cells; 675 bytes of header and the first 1000 cells stay.
    cut.resize(675 + 1000);
    seed("mapfile", "cut-in-grid", cut);
    cut.resize(600);
    seed("mapfile", "cut-in-header", cut);
    // The size is changed only after saving, so no grid of 5475600 cells has to be built; the file
    // still carries just four.
    Bytes too_big = level(2, 2, 1, {}, {});
    too_big[4] = 0x24;  // 2340 x 2340: more cells than a level holds
    too_big[5] = 0x09;
    too_big[6] = 0x24;
    too_big[7] = 0x09;
    seed("mapfile", "too-many-cells", too_big);
}

// ---- blits and boxes ----

Bytes blit(int blitter, bool contract, int where, int sized, int x, int y, int bredd, int hojd,
           std::initializer_list<int> window, std::initializer_list<int> pattern) {
    // Three single bytes, then nine 16-bit numbers: sized, x, y, bredd, hojd and the window as
    // Xmin, Xmax, Ymin, Ymax. The pattern follows from byte 21 without a length, so nothing can be
    // added behind it.
    Bytes b = {static_cast<uint8_t>(blitter), static_cast<uint8_t>(contract), static_cast<uint8_t>(where)};
    put16(b, sized);
    for (int v : {x, y, bredd, hojd}) put16(b, v);
    for (int v : window) put16(b, v);
    for (int p : pattern) b.push_back(static_cast<uint8_t>(p));
    return b;
}

void blit_seeds() {
    const std::initializer_list<int> view = {9, 309, 24, 174}, whole = {0, 319, 0, 199};
    int n = 0;
    // n runs on over all three blitters, giving edge-0 to edge-29. A case put in the middle
    // renumbers those after it.
    auto add = [&](const Bytes& b) { seed("blit", "edge-" + std::to_string(n++), b); };
    for (int blitter = 0; blitter < 3; ++blitter) {
        // Columns -5 to 14 against a window that starts at 9: 14 of the 20 columns fall off on the
        // left.
        add(blit(blitter, false, 1, 0, -5, 100, 20, 20, view, {31, 4, 5, 6}));
        add(blit(blitter, false, 1, 0, 295, 100, 20, 20, view, {1, 31, 2}));
        add(blit(blitter, false, 0, 0, 100, 20, 14, 14, view, {8, 9}));
        // Columns 316 to 320, so exactly one lies past the last column of the surface, 319.
        add(blit(blitter, false, 0, 0, 316, 100, 5, 3, whole, {1, 2, 3, 4, 5}));
        add(blit(blitter, false, 0, 0, -2, 100, 5, 3, whole, {1, 2, 3, 4, 5}));
        // Larger than the view on all four sides at once, so every edge has to be cut in the same
        // call.
        add(blit(blitter, false, 1, 0, -50, -40, 400, 300, view, {31, 31, 7}));
        add(blit(blitter, false, 2, 5000, 10, 10, 40, 40, whole, {3}));
        add(blit(blitter, false, 1, 0, 10, 10, 30, 30, {-20, 400, -10, 250}, {6, 31}));
        add(blit(blitter, true, 1, 0, 309, 174, 0, 0, view, {1}));
        add(blit(blitter, true, 0, 0, 300, 190, 19, 9, whole, {2, 31}));
    }
}

// The fields stand in the order in which the box target reads them: two flags, seven 16-bit
// numbers and the colour, 17 bytes in all. Moving one shifts the meaning of those behind it.
Bytes box(bool energy, bool contract, int x, int y, int langd, int hojd, int energi, int maxenergi,
          int boxlangd) {
    Bytes b = {static_cast<uint8_t>(energy), static_cast<uint8_t>(contract)};
    for (int v : {x, y, langd, hojd, energi, maxenergi, boxlangd}) put16(b, v);
    b.push_back(50);
    return b;
}

void box_seeds() {
    seed("box", "status-box", box(false, true, 127, 180, 13, 5, 0, 1, 0));
    seed("box", "corner", box(false, true, 319, 199, 1, 1, 0, 1, 0));
    // With the contract flag the target turns the maximum into 10 % 32767 + 1 = 11, so the bar
    // shows 7 of 11 and is 10 x 0.636, cut to 6 pixels.
    seed("box", "bar-7-of-10", box(true, true, 10, 10, 10, 3, 7, 10, 10));
    // 15 / 10 x 10 gives 15 filled pixels, longer than the bar's own 10. langd is 0 because the
    // energy bar does not use it.
    seed("box", "bar-over-full", box(true, false, 300, 10, 0, 3, 15, 10, 10));
    // Columns -3 to 1, of which only 0 and 1 are on the surface.
    seed("box", "left-of-surface", box(false, false, -3, 0, 5, 1, 0, 1, 0));
    seed("box", "below-surface", box(false, false, 100, 198, 10, 4, 0, 1, 0));
    // A maximum of 0 gives an expected length of 0, so no pixel may change.
    seed("box", "bar-no-maximum", box(true, false, 10, 10, 0, 3, 5, 0, 10));
}

// ---- key streams ----

Bytes keys(int op, int capacity, int x, int y, const std::string& typed) {
    // Op, capacity and position take six bytes; the rest of the file is the keys, with no length.
    // The string is copied by its size, so a zero byte among the keys is kept.
    Bytes b = {static_cast<uint8_t>(op), static_cast<uint8_t>(capacity)};
    put16(b, x);
    put16(b, y);
    b.insert(b.end(), typed.begin(), typed.end());
    return b;
}

void key_seeds() {
    // Signs, blanks, backspaces and returns in odd places, and numbers at the 16-bit limits: 40000
    // fits only unsigned, 70000 not at all. The stream with a leading zero byte needs its length
    // given, since a plain literal would end there.
    const std::string streams[] = {"12",
                                   "-5",
                                   "+7",
                                   " 3",
                                   "12ab",
                                   "1 2",
                                   "xyz",
                                   "70000",
                                   "40000",
                                   "ab\bc",
                                   "\b\b1",
                                   "  \r\r  9",
                                   "-",
                                   "+-3",
                                   std::string("\0H4", 3),
                                   "Az_[`!%",
                                   "123456789012345678901234567890123456789012345",
                                   "\x80\xff\x7f"};
    int n = 0;
    for (const std::string& s : streams) {
        seed("textread", "number-" + std::to_string(n), keys(0, 0, 0, 0, s));
        seed("textread", "word-" + std::to_string(n), keys(1, 12, 0, 0, s));
        seed("textread", "input-" + std::to_string(n), keys(2, 8, 64, 5, s));
        seed("textread", "inputnum-" + std::to_string(n), keys(3, 0, 64, 5, s));
        ++n;
    }
    // Eleven letters for a capacity of 8; the next seed gives a capacity of 0.
    seed("textread", "word-full", keys(1, 8, 0, 0, "abcdefghijk"));
    seed("textread", "word-none", keys(1, 0, 0, 0, "abc"));
    seed("textread", "input-edge", keys(2, 40, 300, 194, "abcdefg"));
    seed("textread", "input-left", keys(2, 40, -20, -3, "abcdefgh\b\b"));
}

// ---- game folders ----

enum How { kMissing = 0, kBytes = 1, kPattern = 2, kResized = 3 };

// Appends one change to a game folder seed. Changes simply follow one another, so one seed can
// alter several files.
void change(Bytes& b, int file, How how, int length, const Bytes& content = {}) {
    b.push_back(static_cast<uint8_t>(file));
    b.push_back(static_cast<uint8_t>(how));
    put16(b, length);
    // Only a pattern is shorter than the length it is to fill, so only it carries its own size, in
    // one byte: 255 at most. With kBytes the length itself says how much content follows, and
    // callers must pass the two equal.
    if (how == kPattern) b.push_back(static_cast<uint8_t>(content.size()));
    b.insert(b.end(), content.begin(), content.end());
}

// All zero but for the height at byte 14 and the width at byte 16, low byte first; -29 is stored
// as E3 FF.
Bytes description(int hojd, int bredd) {
    Bytes nfo(92);
    nfo[14] = static_cast<uint8_t>(hojd & 0xFF);
    nfo[15] = static_cast<uint8_t>((hojd >> 8) & 0xFF);
    nfo[16] = static_cast<uint8_t>(bredd & 0xFF);
    nfo[17] = static_cast<uint8_t>((bredd >> 8) & 0xFF);
    return nfo;
}

Bytes first_bytes(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

void game_seeds(const fs::path& game) {
    // kinds has one bit per enemy kind: 0x7F is all seven, 0x02 only the second, and 0x80 lies
    // beyond them. The tileset counts from 0 here, unlike the number in a level, where wood is 1.
    auto folder = [](int kinds, int tileset) {
        return Bytes{static_cast<uint8_t>(kinds), static_cast<uint8_t>(tileset)};
    };
    seed("gamedata", "all-kinds-wood", folder(0x7F, 0));
    seed("gamedata", "none-vornak", folder(0, 1));
    seed("gamedata", "bat-cave", folder(0x02, 2));
    seed("gamedata", "unknown-tileset", folder(0x01, 4));
    seed("gamedata", "empty-row", folder(0x80, 0));
    // The demo's own descriptions, as the generator made them.
    Bytes demo = folder(0x7F, 0);
    // The place in this list is the file number given to change(), so the order matters: bat is 1,
    // the description that the hostile seeds below replace.
    const char* nfos[] = {"zom", "bat", "bear", "fisk", "tent", "snake", "boss1"};
    for (int i = 0; i < 7; ++i) {
        const fs::path nfo = game / "graphics" / (std::string(nfos[i]) + ".nfo");
        if (fs::exists(nfo)) {
            const Bytes bytes = read_all(nfo);
            change(demo, i, kBytes, int(bytes.size()), bytes);
        }
    }
    seed("gamedata", "demo-descriptions", demo);
    struct Hostile {
        const char* name;
        int file;
        How how;
        int length;
        Bytes content;
    };
    // Sizes sit on both sides of a limit: 128 x 256 = 32768 is one more than 16 signed bits hold,
    // 32767 x 1 just fits, and 151 rows or 301 columns are one more than the view has. -1 x -1
    // gives a product of 1, so a test of the product alone would let it through.
    const Hostile hostile[] = {
        {"nfo-missing", 1, kMissing, 0, {}},
        {"nfo-empty", 1, kBytes, 0, {}},
        {"nfo-short", 1, kBytes, 16, first_bytes(description(30, 29), 16)},
        {"nfo-oversized", 1, kResized, 5000, {}},
        {"hojd-zero", 1, kBytes, 92, description(0, 29)},
        {"bredd-negative", 1, kBytes, 92, description(30, -29)},
        {"both-negative", 1, kBytes, 92, description(-1, -1)},
        {"product-32768", 1, kBytes, 92, description(128, 256)},
        {"product-32767", 1, kBytes, 92, description(32767, 1)},
        {"above-the-view", 1, kBytes, 92, description(151, 216)},
        {"wider-than-the-view", 1, kBytes, 92, description(100, 301)},
        {"spr-missing", 8, kMissing, 0, {}},
        {"spr-empty", 8, kBytes, 0, {}},
        {"hero-empty", 14, kBytes, 0, {}},
        {"pointer-one-byte", 15, kBytes, 1, {0}},
        {"tileset-one-byte", 16, kBytes, 1, {5}},
        {"tileset-oversized", 16, kResized, 40000, {}},
        {"palette-ten-bytes", 18, kPattern, 10, {63, 0, 40}},
        {"palette-bright", 18, kPattern, 768, {255, 200, 64}},
        {"palette-missing", 18, kMissing, 0, {}},
    };
    for (const Hostile& h : hostile) {
        // Each seed starts from the same folder with only the second kind in use and changes one
        // file, so a failure points at that file.
        Bytes b = folder(0x02, 0);
        change(b, h.file, h.how, h.length, h.content);
        seed("gamedata", h.name, b);
    }
}

// Sessions of every record, plain and deflated, and one cut short.
void session_seeds() {
    using namespace pc::session;
    Header h;
    h.program_version = "1.0";
    // A fixed time instead of the clock keeps the seeds the same from run to run.
    h.started = 1'800'000'000;
    for (Packing packing : {Packing::plain, Packing::deflated}) {
        Writer w(h, packing);
        Record r;
        r.kind = Kind::key, r.value = 'a';
        w.add(r);
        // Starting from an empty record keeps fields such as name, bytes or size from carrying
        // over into a kind that does not set them.
        r = Record{};
        r.kind = Kind::move, r.frame = 2, r.read = 1, r.value = 100, r.y = 50;
        w.add(r);
        r = Record{};
        r.kind = Kind::press, r.frame = 2, r.read = 3, r.value = 1;
        w.add(r);
        r = Record{};
        r.kind = Kind::level_read, r.frame = 3, r.name = "forest.vmp", r.value = 1,
        r.bytes = std::string(700, '\3');
        w.add(r);
        r = Record{};
        r.kind = Kind::game_file, r.frame = 3, r.read = 1, r.name = "graphics\\wood.til", r.value = 1,
        r.size = 17248;
        // The size given is that of 88 tiles of 14 x 14 bytes, 17248.
        w.add(r);
        r = Record{};
        r.kind = Kind::existing, r.frame = 9, r.name = "a.vmp", r.value = 1, r.text = "A.VMP";
        w.add(r);
        r = Record{};
        // 1275 is a level of 600 cells behind a header of 675 bytes.
        r.kind = Kind::save, r.frame = 90, r.name = "a.vmp", r.value = 1, r.size = 1275;
        w.add(r);
        r = Record{};
        r.kind = Kind::shell, r.frame = 91, r.value = 1;
        w.add(r);
        r = Record{};
        r.kind = Kind::end, r.frame = 95, r.wall_ms = 1400;
        w.add(r);
        const std::string& bytes = w.bytes(true);
        const std::string name = packing == Packing::plain ? "plain" : "deflated";
        seed("session", name, Bytes(bytes.begin(), bytes.end()));
        // Keeps the first half, so the end record is lost and, in the deflated session, the packed
        // data stops in the middle.
        seed("session", name + "-cut",
             Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR GAME_DIR\n");
        return 2;
    }
    out_dir = argv[1];
    const fs::path game = argv[2];
    headless::reset();
    // Must come before map_seeds, since level() saves its temporary file straight into this
    // folder.
    fs::create_directories(out_dir);
    map_seeds(game);
    blit_seeds();
    box_seeds();
    key_seeds();
    game_seeds(game);
    session_seeds();
    std::printf("fuzz_seeds: %d seeds in %s\n", written, out_dir.c_str());
    return 0;
}
