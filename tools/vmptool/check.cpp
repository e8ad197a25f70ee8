/*
 * Finds what is wrong with a level held as raw bytes, from the header's length and size through
 * grid, tileset, hero, enemy slots and chosen kinds to the game folder's own files. Each finding
 * joins one list as a Problem, with the offset of the byte it concerns, or with none where
 * palette, hero or pointer file is at fault. Questions about files go through a GameFiles, which
 * remembers its answers by name, so one object must not outlive a change of game folder. The check
 * of a level's name stands apart: it works on paths and needs none of the level's bytes.
 */
#include "check.h"

#include <algorithm>
#include <cstring>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "platform/dos_aliases.h"
#include "platform/dos_names.h"
#include "text.h"

namespace vmp {

namespace {

// The file starts with this struct's own bytes, so the size is also the offset of the first grid
// cell, and offsetof on mapinfo gives offsets in the file.
constexpr size_t kHeaderBytes = sizeof(mapinfo);

// Positions are in pixels but the header's size is in cells, hence the factor. The callers ask
// this just for a size that size_problem accepts.
bool outside(int x, int y, const mapinfo& h) {
    return x < 0 || y < 0 || x >= h.bredd * kTileSide || y >= h.hojd * kTileSide;
}

// Both ends are inclusive, so the upper ones are one less than the limits outside() compares with.
std::string map_extent(const mapinfo& h) {
    return "0.." + std::to_string(h.bredd * kTileSide - 1) + ", 0.." + std::to_string(h.hojd * kTileSide - 1);
}

// "675 + 20 x 10 = 875": how a level of this size adds up.
std::string sum_text(const mapinfo& h) {
    return std::to_string(kHeaderBytes) + " + " + std::to_string(h.bredd) + " x " + std::to_string(h.hojd) +
           " = " + std::to_string(file_bytes_for(h.bredd, h.hojd));
}

// Whether a byte of bytes[from, to) is at least `least` (1 to 256).
bool any_at_least(const std::vector<UINT8>& bytes, size_t from, size_t to, int least) {
    size_t at = from;
    // The fast way needs least <= 128: above that the lift would be negative, and a set top bit
    // would no longer prove that a byte is large enough.
    if (least <= 128) {
        // A byte above n = least - 1 (at most 127) sets its top bit in x + (127 - n) or in x.
        constexpr uint64_t ones = ~uint64_t{0} / 255, tops = ones * 128;
        // Every byte of the word gets the same amount added. With least = 100 that is 28: a byte
        // of 99 becomes 127, top bit clear, and 100 becomes 128, top bit set.
        const uint64_t lift = ones * static_cast<uint64_t>(128 - least);
        for (; at + 8 <= to; at += 8) {
            uint64_t x;
            // Copied rather than read through a pointer, as the address need not be a multiple of
            // eight. Byte order does not matter to the test.
            std::memcpy(&x, bytes.data() + at, 8);
            // The | x catches bytes whose sum wraps: 250 + 28 leaves 22, without the top bit, but
            // 250 has it. A wrap also carries into the next byte, yet it takes a byte of 129 or
            // more, which makes the answer true anyway.
            if (((x + lift) | x) & tops) return true;
        }
    }
    // Takes the last bytes that do not fill a word, or the whole range when least is above 128.
    // With least = 256 no byte can match.
    for (; at < to; ++at)
        if (bytes[at] >= least) return true;
    return false;
}

// Whether `path` is made of names alone: no empty, "." or ".." component after its root.
bool plain_path(std::string_view path) {
    // Skips one leading slash. A second one would give an empty name and be refused.
    size_t at = !path.empty() && path[0] == '/' ? 1 : 0;
    while (at < path.size()) {
        // Without another slash find gives npos, which min turns into the path's end.
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name.empty() || name == "." || name == "..") return false;
        at = end + 1;
    }
    return true;
}

// Where both are plain paths and `path` lies below `folder`, its part below it into `below`,
// as lexically_relative would give it; false otherwise.
bool plainly_below(std::string_view path, std::string_view folder, std::string& below) {
    // The length test comes first, so that path[folder.size()] exists and something follows it.
    // The slash demanded there keeps "/game2/a.vmp" from passing as below "/game".
    if (folder.empty() || path.size() <= folder.size() + 1 || path.compare(0, folder.size(), folder) != 0 ||
        path[folder.size()] != '/' || !plain_path(folder) || !plain_path(path.substr(folder.size() + 1)))
        return false;
    // For the folder "/game" and the path "/game/maps/a.vmp" this is "maps/a.vmp".
    below = path.substr(folder.size() + 1);
    return true;
}

// The header as loadmap reads it: what a short file lacks stays zero.
mapinfo header_of(const std::vector<UINT8>& bytes) {
    mapinfo h;
    if (bytes.size() >= kHeaderBytes) {
        std::memcpy(&h, bytes.data(), kHeaderBytes);
    } else {
        // Zeroed before the copy, so that fields past the file's end read as 0. An empty file
        // skips the copy, as its data() may be null.
        h = mapinfo{};
        if (!bytes.empty()) std::memcpy(&h, bytes.data(), bytes.size());
    }
    return h;
}

}  // namespace

std::string Problem::text() const { return offset ? "offset " + std::to_string(*offset) + " " + what : what; }

std::vector<Problem> shape_problems(const std::vector<UINT8>& bytes) {
    std::vector<Problem> problems;
    // A short file goes through the size test as well, with its missing fields as zero, so one
    // file can give both problems.
    const mapinfo h = header_of(bytes);
    // The offset is where the file ends: 600 bytes against a header of 675 are told as 75 bytes
    // short at offset 600.
    if (bytes.size() < kHeaderBytes)
        problems.push_back(
            {bytes.size(), "(header): the file ends " + std::to_string(kHeaderBytes - bytes.size()) +
                               " bytes short of the " + std::to_string(kHeaderBytes) + "-byte header"});
    if (const char* size_fault = size_problem(h.bredd, h.hojd))
        problems.push_back({offsetof(mapinfo, bredd), "(width, height): " + std::to_string(h.bredd) + " x " +
                                                          std::to_string(h.hojd) + " cells. " + size_fault});
    return problems;
}

GameFiles::Known& GameFiles::known(const char* dos_name) {
    // The reference returned points into known_, and adding another name may move the elements: be
    // done with it before asking for the next name.
    for (Known& k : known_)
        if (k.name == dos_name) return k;
    // The size is asked for here, once, so that the -1 of a file that does not open is remembered
    // too.
    return known_.push_back({dos_name, dos_file_size(dos_name), std::nullopt}), known_.back();
}

int64_t GameFiles::size(const char* dos_name) { return known(dos_name).size; }

bool GameFiles::info(const char* dos_name, fiendeinfo& info) {
    Known& k = known(dos_name);
    if (!k.info_read) {
        // Set before the load, so that a failed one is not tried again: k.info stays empty and
        // later calls return false at once.
        k.info_read = true;
        fiendeinfo read{};
        if (norm_load_file(dos_name, &read, sizeof read)) k.info = read;
    }
    // The caller's record is left as it was when there is nothing to give.
    if (k.info) info = *k.info;
    return k.info.has_value();
}

std::vector<Problem> check_level(const std::vector<UINT8>& bytes) {
    // Forgotten when the call ends. A caller with many levels of one folder should pass its own
    // GameFiles instead.
    GameFiles game;
    return check_level(bytes, game);
}

std::vector<Problem> check_level(const std::vector<UINT8>& bytes, GameFiles& game) {
    // Shape problems do not end the check. A refused size just switches off the tests that need
    // the map's extent, through `sized`, and the others still run.
    std::vector<Problem> problems = shape_problems(bytes);
    auto problem = [&](size_t offset, const std::string& what) { problems.push_back({offset, what}); };
    auto warning = [&](size_t offset, const std::string& what) {
        problems.push_back({offset, what, Severity::warning});
    };

    const mapinfo h = header_of(bytes);
    const bool sized = size_problem(h.bredd, h.hojd) == nullptr;
    const int64_t expected = sized ? file_bytes_for(h.bredd, h.hojd) : 0;
    // A file without a whole header is already reported by shape_problems, so it is not also told
    // that its grid is short.
    if (sized && bytes.size() >= kHeaderBytes) {
        const auto size = static_cast<int64_t>(bytes.size());
        if (size < expected)
            problem(bytes.size(), "(grid): the file is " + std::to_string(size) + " bytes, " + sum_text(h) +
                                      "; the last " + std::to_string(expected - size) + " cells are missing");
        // Too many bytes are a warning, too few an error. With a 675-byte header and 20 x 10
        // cells, 880 bytes give a warning at offset 875 for 5 bytes, and 870 an error for 5
        // missing cells.
        if (size > expected)
            warning(static_cast<size_t>(expected), "(after the grid): the file is " + std::to_string(size) +
                                                       " bytes, " + sum_text(h) + "; " +
                                                       std::to_string(size - expected) + " bytes too many");
    }

    // Below 0 means the number is no tileset. The chain reports one tileset problem at most: the
    // number, then a file that does not open, then one too short at a byte a pixel. Where til is
    // null, neither file test applies.
    const int tiles = tiles_in_set(h.tileset, -1);
    if (tiles < 0)
        problem(offsetof(mapinfo, tileset),
                "(tileset): " + std::to_string(h.tileset) + " is none of 1 (Wood), 2 (Vornak), 3 (Cave)");
    else if (const char* til = tileset_file(h.tileset); til && !game.opens(til))
        problem(offsetof(mapinfo, tileset), "(tileset " + std::string(tileset_name(h.tileset)) +
                                                "): the game folder has no " + dos_path(til));
    else if (const int64_t have = til ? game.size(til) : -1, want = int64_t{tiles} * kTileSide * kTileSide;
             til && have >= 0 && have < want)
        problem(offsetof(mapinfo, tileset),
                "(tileset " + std::string(tileset_name(h.tileset)) + "): " + dos_path(til) + " is " +
                    std::to_string(have) + " bytes, short of the " + std::to_string(want) + " of " +
                    std::to_string(tiles) + " tiles: the editor shows what is missing as colour 0");
    if (sized && tiles > 0) {
        // Cells a short file lacks are not looked at. When even the header is incomplete, end lies
        // before the first cell and the loop does not run.
        const size_t end = std::min(bytes.size(), static_cast<size_t>(expected));
        // Most levels have no cell to name: they are passed over eight cells at a time.
        for (size_t at = any_at_least(bytes, kHeaderBytes, end, tiles) ? kHeaderBytes : end; at < end; ++at) {
            // Cells are stored row by row: in a map 20 wide, cell 47 is column 7 of row 2, both
            // counted from 0.
            const size_t cell = at - kHeaderBytes;
            if (bytes[at] >= tiles)
                problem(at, "(cell " +
                                point(static_cast<int>(cell % static_cast<size_t>(h.bredd)),
                                      static_cast<int>(cell / static_cast<size_t>(h.bredd))) +
                                "): tile " + std::to_string(bytes[at]) + ", but " + tileset_name(h.tileset) +
                                " has " + std::to_string(tiles) + " tiles");
        }
    }

    // For the hero this is a warning, while an enemy outside the map, further down, is an error.
    if (sized && outside(h.startx, h.starty, h))
        warning(offsetof(mapinfo, startx), "(hero start): the hero starts at " + point(h.startx, h.starty) +
                                               ", outside the map (" + map_extent(h) + ")");

    // This compares totals alone. With enemy_count 2 and slots 0 and 5 filled it finds nothing,
    // and the loop below reports slot 5 as beyond the count.
    const int filled = filled_slots(h);
    if (h.antalfiender != filled)
        problem(offsetof(mapinfo, antalfiender), "(enemy_count): " + std::to_string(h.antalfiender) +
                                                     ", but " + std::to_string(filled) +
                                                     " enemy slots are filled");
    // Runs over all slots rather than up to enemy_count, or filled ones past the count would go
    // unseen.
    for (int i = 0; i < kSlots; ++i) {
        const sakinfo& s = h.fiender[i];
        if (!slot_filled(s)) continue;
        const size_t at = offsetof(mapinfo, fiender) + sizeof(sakinfo) * static_cast<size_t>(i);
        // Made only for a problem: most slots have none.
        auto where = [&] { return "(enemy slot " + std::to_string(i) + ", " + sort_name(s.sort) + "): "; };
        if (i >= h.antalfiender)
            problem(at, where() + "filled, but beyond enemy_count " + std::to_string(h.antalfiender) +
                            ": it is not drawn and the game does not see it");
        // The range test must come first: sorts count from 1 and the flags from 0, so a sort of 0
        // would read before the start of vald_fiende.
        if (s.sort < 1 || s.sort > kKinds)
            problem(at, where() + "sort " + std::to_string(s.sort) + " names no enemy kind (1 to " +
                            std::to_string(kKinds) + ")");
        else if (h.vald_fiende[s.sort - 1] != 1)
            warning(at, where() + "the level does not choose " + kind_name(s.sort - 1) +
                            ", so the editor does not draw it (its flag in chosen_enemy_kinds at offset " +
                            std::to_string(offsetof(mapinfo, vald_fiende) + static_cast<size_t>(s.sort - 1)) +
                            ")");
        if (sized && outside(s.xkord, s.ykord, h))
            problem(at + offsetof(sakinfo, xkord),
                    where() + "at " + point(s.xkord, s.ykord) + ", outside the map (" + map_extent(h) + ")");
    }

    for (int i = 0; i < kKinds; ++i) {
        // The flag is a signed byte, so 0xFF is reported as -1.
        const INT8 flag = h.vald_fiende[i];
        if (flag == 0) continue;
        const size_t at = offsetof(mapinfo, vald_fiende) + static_cast<size_t>(i);
        auto where = [&] { return "(chosen_enemy_kinds, " + kind_name(i) + "): "; };
        if (flag != 1) {
            problem(at, where() + std::to_string(flag) + "; a kind is chosen with 1 and left out with 0");
            continue;
        }
        // The table `fiender` used below is indexed by kind, unlike the header's h.fiender, which
        // holds the slots. Its file names are used after this test has passed.
        if (!kind_has_files(i)) {
            problem(at, where() + "chosen, but the game has no enemy kind " + std::to_string(i + 1));
            continue;
        }
        for (const char* name : {fiender[i].namn2, fiender[i].namn})
            if (!game.opens(name))
                problem(at, where() + "chosen, but the game folder has no " + dos_path(name));
        fiendeinfo info{};
        // A file that does not open makes info() false and was named by the loop above. One that
        // opens but gives a size without any sprite bytes is told here.
        if (game.info(fiender[i].namn2, info) && sprite_bytes(info) == 0)
            problem(at, where() + dos_path(fiender[i].namn2) + " gives a sprite of " +
                            std::to_string(info.bredd) + " x " + std::to_string(info.hojd) +
                            " pixels, which the editor cannot load");
    }
    // The editor loads the palette without a word when it is missing or short: the level is
    // then shown in the mode's own colours, or with black past the file's end.
    const int64_t palette = game.size(kPaletteFile);
    // An entry takes three bytes: a file of 300 holds entries 0 to 99, so the message starts at
    // 300 / 3 = 100.
    if (palette < 0)
        problems.push_back({std::nullopt, "game folder: no " + dos_path(kPaletteFile) +
                                              ": the editor shows every level in the wrong colours"});
    else if (palette < kPaletteBytes)
        problems.push_back({std::nullopt, "game folder: " + dos_path(kPaletteFile) + " is " +
                                              std::to_string(palette) + " bytes, short of " +
                                              std::to_string(kPaletteBytes) +
                                              ": what is missing of entries " + std::to_string(palette / 3) +
                                              " to 255 the editor makes black"});
    // These carry no offset, and run_check relies on that: it tells such problems once for a game
    // folder, not again for each level.
    for (const char* name : {HERO_FILE, POINTER_FILE})
        if (!game.opens(name))
            problems.push_back({std::nullopt, "game folder: no " + dos_path(name) +
                                                  ", which the editor loads for every level"});
    return problems;
}

std::string load_name_problem(const std::string& level, const fs::path& game,
                              pc::DosShortPaths* short_paths) {
    // The level's name under the game folder, as a string: most levels are plainly below it,
    // and their names need no path made of them.
    std::string name;
    if (!plainly_below(level, game.native(), name)) {
        // Both paths are normalised as text, without asking the disk. The result is empty when no
        // relative path exists, and starts with ".." when the level is elsewhere.
        const fs::path relative =
            fs::path(level).lexically_normal().lexically_relative(game.lexically_normal());
        if (relative.empty() || *relative.begin() == "..")
            return "it lies outside the game folder " + game.string() +
                   ", and the editor loads levels from in it";
        name = relative.generic_string();
    }
    // Each name the load cannot take has its short alias (TEAMM~1.VMP), which it takes.
    const std::string typed =
        short_paths ? (*short_paths)(game.native(), name) : pc::dos_short_path(game.native(), name);
    // The form with aliases is what must fit. Where no name needs one, MAPS/A.VMP has 10
    // characters and passes, and LEVELS/A.VMP has 12 and does not.
    if (typed.size() <= MAPNAME_SIZE - 1) return "";
    const std::string shown = pc::path_to_dos_name(name);
    std::string why = "the editor's load dialogue cannot take the name " + shown;
    if (typed != shown) why += " (" + typed + " with the short aliases of its names)";
    return why + ": it is " + std::to_string(typed.size()) + " characters, and it takes at most " +
           std::to_string(MAPNAME_SIZE - 1) + " (vornedit LEVEL opens it all the same)";
}

}  // namespace vmp
