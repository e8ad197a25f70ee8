// The game's data files with contents and lengths from the fuzzer, through start-up loading
// (loadgraphics, load_pal) and then drawn as the editing loop draws them. Start-up ends with
// the fatal message for the first file it cannot use, or goes on; nothing reads outside a buffer.
//
// Input: a byte of chosen kinds (bits 0..6 the seven kinds, bit 7 also the first empty row),
// a byte for the tileset, then changes to the default files, each
//   file (0..6 descriptions, 7..13 sprites, 14 hero, 15 pointer, 16 wood, 17 cave, 18 palette),
//   how (0 missing, 1 these bytes, 2 a pattern repeated, 3 the default resized), a 16-bit length,
//   and for 1 the bytes, for 2 a pattern length byte and the pattern.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "maprender/VORNGRAF.h"
#include "platform/machine.h"

namespace {

constexpr int kKinds = 7;
constexpr int kFiles = 19;
constexpr int kHero = 14, kPointer = 15, kWood = 16, kCave = 17, kPalette = 18;

const char* const kNames[kFiles] = {
    "graphics/zom.nfo",   "graphics/bat.nfo",   "graphics/bear.nfo",  "graphics/fisk.nfo",
    "graphics/tent.nfo",  "graphics/snake.nfo", "graphics/boss1.nfo", "graphics/zom.spr",
    "graphics/bat.spr",   "graphics/bear.spr",  "graphics/fisk.spr",  "graphics/tent.spr",
    "graphics/snake.spr", "graphics/boss1.spr", "graphics/hero.spr",  "graphics/pointer.pic",
    "graphics/wood.til",  "graphics/cave.til",  "data/ulvane.pal",
};

// Each pair is copied into bytes 14 to 17 of a description, and its product is the length of the
// matching sprite file. The products must stay at or below 32767 or the default files would
// themselves be refused; the largest, 150 * 218, gives 32700.
constexpr std::array<std::array<INT16, 2>, kKinds> kSizes = {{
    {38, 44},
    {30, 29},
    {98, 192},
    {44, 90},
    {43, 60},
    {42, 90},
    {150, 218},
}};

// Builds the usable version of a file, from which a run starts before its changes. A description
// is all zeros apart from its two size fields; the other files get a length by id and a computed
// pattern, so id 7 has 38 * 44 = 1672 bytes.
std::vector<uint8_t> default_file(int id) {
    if (id < kKinds) {
        std::vector<uint8_t> nfo(sizeof(fiendeinfo));
        std::memcpy(&nfo[14], &kSizes[size_t(id)][0], 2);
        std::memcpy(&nfo[16], &kSizes[size_t(id)][1], 2);
        return nfo;
    }
    size_t bytes = 0;
    if (id < 2 * kKinds)
        bytes = size_t(kSizes[size_t(id - kKinds)][0]) * size_t(kSizes[size_t(id - kKinds)][1]);
    if (id == kHero) bytes = 29 * 40;
    if (id == kPointer) bytes = 20 * 20;
    if (id == kWood) bytes = 88 * 196;
    if (id == kCave) bytes = 66 * 196;
    if (id == kPalette) bytes = 768;
    std::vector<uint8_t> content(bytes);
    // Palette values stay in 0..63, the range of a DAC component. Elsewhere the id shifts the
    // pattern, so two files of equal length still differ.
    for (size_t i = 0; i < bytes; ++i)
        content[i] = static_cast<uint8_t>(id == kPalette ? i % 64 : (i * 13 + id) % 256);
    return content;
}

// The files as they are on disk; a file is rewritten only when it changes.
void lay_out(const std::array<std::optional<std::vector<uint8_t>>, kFiles>& files) {
    // Remembers what earlier runs wrote. It starts with each file marked missing, so the folder
    // must hold none of them at the first call, and nothing else may change them between runs.
    static std::array<std::optional<std::vector<uint8_t>>, kFiles> on_disk;
    static bool folders = false;
    if (!folders) {
        std::filesystem::create_directories(fuzz::scratch() / "game" / "graphics");
        std::filesystem::create_directories(fuzz::scratch() / "game" / "data");
        folders = true;
    }
    for (int id = 0; id < kFiles; ++id) {
        // Comparing optionals tells a missing file from an empty one, so a change between those
        // two also reaches the disk.
        if (on_disk[size_t(id)] == files[size_t(id)]) continue;
        const auto path = fuzz::scratch() / "game" / kNames[id];
        if (files[size_t(id)]) fuzz::write_file(path, *files[size_t(id)]);
        else std::filesystem::remove(path);
        on_disk[size_t(id)] = files[size_t(id)];
    }
}

// The fatal error's name for the first file start-up cannot use, or none.
std::optional<std::string> expected_failure(
    const std::array<std::optional<std::vector<uint8_t>>, kFiles>& files, const INT8 (&chosen)[22],
    INT16 tiles) {
    // The order of the checks decides which name is expected when several files are unusable:
    // kinds by index, description before sprite, then hero, pointer and tileset.
    for (int i = 0; i < 22; ++i) {
        if (chosen[i] != 1) continue;
        const bool listed = i < kKinds;
        // Rows from 7 up have no file in kNames, so choosing one must end start-up with that row's
        // namn2.
        if (!listed || !files[size_t(i)]) return std::string(fiender[i].namn2);
        fiendeinfo info{};
        const std::vector<uint8_t>& nfo = *files[size_t(i)];
        // A short description leaves the remaining fields zero. One of 14 bytes or fewer thus has
        // no size and is refused below under namn, not namn2.
        if (!nfo.empty()) std::memcpy(&info, nfo.data(), std::min(nfo.size(), sizeof info));
        const INT32 hojd = info.hojd, bredd = info.bredd;
        // The product is taken in 32 bits, where even 32767 * 32767 fits. A sprite file counts as
        // usable whenever it exists, whatever its length.
        if (hojd <= 0 || bredd <= 0 || hojd * bredd > 32767 || !files[size_t(kKinds + i)])
            return std::string(fiender[i].namn);
    }
    if (!files[kHero]) return std::string("hero.spr");
    if (!files[kPointer]) return std::string("pointer.pic");
    if (tiles == 1 && !files[kWood]) return std::string("wood.til");
    // Other tileset numbers need no file. The palette is absent here because load_pal reports a
    // missing one through its result instead of ending the program.
    if (tiles == 3 && !files[kCave]) return std::string("cave.til");
    return std::nullopt;
}

// Needs the hero and pointer buffers in place, so it may run only after loadgraphics has returned
// normally.
void draw_like_the_editor() {
    fuzz::ensure_virtual_screen();
    static std::vector<UINT8> grid = [] {
        std::vector<UINT8> cells(30 * 20);
        // 600 cells in steps of 11 run through all 256 byte values, so the grid also holds tile
        // numbers past the end of either tileset.
        for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<UINT8>(i * 11);
        return cells;
    }();
    map = grid.data();
    kartbredd = 30;
    karthojd = 20;
    fuzz::map_window();
    // With 14-pixel tiles the map is 420 wide, so 119 is the far horizontal scroll bound (420 -
    // 301); -20 starts before the map's edge.
    for (INT16 scroll : {INT16(0), INT16(119), INT16(-20)}) drawmap(scroll, scroll, virt);
    // The grid is static storage, and reset_editor calls free on map at the next run, so the
    // pointer must not stay behind.
    map = nullptr;
    // The window's corner, then places crossing its left, right and bottom, and top edges, then
    // the 16-bit extremes, where adding a sprite's size no longer fits in 16 bits.
    const INT16 places[][2] = {{9, 24}, {-5, 100}, {300, 170}, {100, 5}, {-32768, -32768}, {32767, 32767}};
    for (const auto& p : places) {
        Put_TransSprite(p[0], p[1], mousepic, 20, 20, virt);
        Put_TransSprite(p[0], p[1], hero, 29, 40, virt);
        for (int i = 0; i < 22; ++i)
            if (fiende_sprite[i])
                Put_TransSprite(p[0], p[1], fiende_sprite[i], static_cast<UINT16>(fiendesaker[i].bredd),
                                static_cast<UINT16>(fiendesaker[i].hojd), virt);
    }
    // The tile preview starts at row 180, below the map window's bottom of 174, so the vertical
    // bounds are opened first.
    Ymin = 0;
    Ymax = 199;
    for (INT16 n : {INT16(0), INT16(AntalTiles - 1), AntalTiles, INT16(-1), INT16(255)})
        draw_tile(150, 180, n, virt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t kinds = in.u8();
    const INT16 tilesets[] = {1, 2, 3, 0, 7, -1};
    const INT16 tiles = tilesets[in.u8() % 6];

    std::array<std::optional<std::vector<uint8_t>>, kFiles> files;
    for (int id = 0; id < kFiles; ++id) files[size_t(id)] = default_file(id);
    // A change starts with four bytes: file, how and length. Fewer left over are ignored, and a
    // later change to the same file replaces an earlier one.
    while (in.left() >= 4) {
        const int id = in.u8() % kFiles;
        const int how = in.u8() % 4;
        const size_t length = in.u16();
        std::vector<uint8_t> content;
        if (how == 0) {
            files[size_t(id)].reset();
            continue;
        }
        // take stops at the end of the input, so the file may be shorter than the length asked
        // for.
        if (how == 1) content = in.take(length);
        if (how == 2) {
            const std::vector<uint8_t> pattern = in.take(in.u8());
            content.resize(length);
            // An empty pattern leaves the file as zeros and avoids a modulo by zero.
            for (size_t i = 0; i < length && !pattern.empty(); ++i) content[i] = pattern[i % pattern.size()];
        }
        if (how == 3) {
            content = default_file(id);
            content.resize(length);
        }
        files[size_t(id)] = content;
    }

    headless::reset();
    fuzz::reset_editor();
    lay_out(files);
    // Done once per process, and after lay_out, which creates the folder that the loader's
    // relative paths start from.
    static const bool moved = [] {
        std::filesystem::current_path(fuzz::scratch() / "game");
        return true;
    }();
    (void)moved;
    for (int i = 0; i < kKinds; ++i) mapsaker.vald_fiende[i] = (kinds >> i) & 1;
    mapsaker.vald_fiende[7] = (kinds >> 7) & 1;
    tilesheme = tiles;
    AntalTiles = tiles == 2 ? 0 : tiles == 3 ? 66 : 88;
    const std::optional<std::string> failure = expected_failure(files, mapsaker.vald_fiende, tiles);

    fuzz::catch_program_exits();
    headless::script("key x\n");  // the key the fatal message waits for
    try {
        loadgraphics(tilesheme);
    } catch (const fuzz::ProgramEnded&) {
        // Also guards the dereference of failure below, since a failed check aborts.
        fuzz::check(failure.has_value(), "start-up ended although every file was usable");
        const std::string message = "Could not find file " + *failure + "!";
        fuzz::check(headless::console_text().find(message) != std::string::npos,
                    "the fatal message names another file");
        fuzz::check(!pc::machine().vga.graphics, "the fatal message is not in text mode");
        // Buffers loaded before the exit stay in the globals until reset_editor frees them at the
        // next run.
        return 0;
    }
    fuzz::check(!failure.has_value(), "start-up went on past a file it cannot use");

    SetMCGA();
    const INT16 loaded = load_pal("data\\ulvane.pal");
    fuzz::check(loaded == (files[kPalette] ? 1 : 0), "load_pal's result");
    if (files[kPalette]) {
        const std::vector<uint8_t>& pal = *files[kPalette];
        // Compares just the bytes the file has. Byte 4 is component 1 of colour 1, and a value of
        // 200 must arrive as 8, its low six bits.
        for (size_t i = 0; i < 768 && i < pal.size(); ++i)
            fuzz::check(pc::machine().vga.dac[i / 3][i % 3] == (pal[i] & 63),
                        "a palette entry differs from its file");
    }
    draw_like_the_editor();
    return 0;
}
