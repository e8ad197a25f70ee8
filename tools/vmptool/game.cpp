/*
 * Fills the editor's global buffers with the palette, tiles and sprites found in the game folder,
 * and works out from a level's header which enemy kinds it needs. enter_game comes first, because
 * the loaders open files by names relative to the current folder. A missing palette or tile file
 * fails the call with a reason, while a missing sprite only leaves that sprite out. The buffers
 * stay filled between calls until forget_graphics frees them.
 */
#include "game.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "platform/machine.h"

namespace vmp {

namespace {

// load_file leaves its pointer on a fresh block even when the file is missing.
bool load_sprite(const char* name, UINT8*& ptr, int32_t bytes) {
    if (load_file(name, ptr, static_cast<INT16>(bytes))) return true;
    // Dropping the block leaves a null global for a missing file, so unfilled memory is not taken
    // for pixels.
    std::free(ptr);
    ptr = nullptr;
    return false;
}

}  // namespace

bool enter_game(const fs::path& dir, std::string& why) {
    std::error_code ec;
    // This changes the folder for the whole process: relative paths used later resolve against the
    // game folder too.
    fs::current_path(dir, ec);
    if (ec) why = "cannot use the game folder " + dir.string() + ": " + ec.message();
    return !ec;
}

bool load_palette(Palette& palette, std::string& why) {
    SetMCGA();
    if (!load_pal(kPaletteFile)) {
        why = "the game folder has no " + dos_path(kPaletteFile) + " (see --game)";
        return false;
    }
    const pc::Vga& vga = pc::machine().vga;
    for (int i = 0; i < 256; ++i) {
        // The shifts pick red from bits 16-23, green from 8-15 and blue from 0-7, and the casts
        // drop the rest: 0xFF3C1408 gives 60, 20, 8.
        const uint32_t argb = vga.argb(static_cast<uint8_t>(i));
        palette[static_cast<size_t>(i)] = {static_cast<UINT8>(argb >> 16), static_cast<UINT8>(argb >> 8),
                                           static_cast<UINT8>(argb)};
    }
    return true;
}

bool load_tiles(int number, std::string& why) {
    const char* file = tileset_file(static_cast<INT16>(number));
    // A tileset without a tile file counts as success and leaves `tile` as it was.
    if (!file) return true;
    if (load_sprite(file, tile, int32_t{AntalTiles} * kTileSide * kTileSide)) return true;
    why = "the game folder has no " + dos_path(file) + " (see --game)";
    return false;
}

Sprites load_sprites(const std::array<bool, kKinds>& wanted, const std::array<bool, kKinds>& used,
                     std::vector<std::string>& all_warnings) {
    Sprites loaded;
    loaded.hero = load_sprite(HERO_FILE, hero, kHeroW * kHeroH);
    if (!loaded.hero)
        all_warnings.push_back("the game folder has no " + dos_path(HERO_FILE) + ": the hero is left out");
    // Takes the warnings about kinds that are wanted but not used; it is dropped on return.
    std::vector<std::string> unused;
    for (int i = 0; i < kKinds; ++i) {
        if (!wanted[static_cast<size_t>(i)]) continue;
        std::vector<std::string>& warnings = used[static_cast<size_t>(i)] ? all_warnings : unused;
        const std::string name = kind_name(i);
        if (!kind_has_files(i)) {
            warnings.push_back("the game has no files for " + name + ": it is left out");
            continue;
        }
        // The info file is read before the sprite because it holds the size the sprite is loaded
        // with.
        if (!norm_load_file(fiender[i].namn2, &fiendesaker[i], sizeof(fiendeinfo))) {
            warnings.push_back("the game folder has no " + dos_path(fiender[i].namn2) + ": " + name +
                               " is left out");
            continue;
        }
        const int32_t bytes = sprite_bytes(fiendesaker[i]);
        if (bytes == 0) {
            warnings.push_back(dos_path(fiender[i].namn2) + " gives a sprite of " +
                               std::to_string(fiendesaker[i].bredd) + " x " +
                               std::to_string(fiendesaker[i].hojd) + " pixels: " + name + " is left out");
            continue;
        }
        if (!load_sprite(fiender[i].namn, fiende_sprite[i], bytes)) {
            warnings.push_back("the game folder has no " + dos_path(fiender[i].namn) + ": " + name +
                               " is left out");
            continue;
        }
        // Set only once both files are in. A kind left out may still have its `fiendesaker` entry
        // filled, so go by this flag.
        loaded.kinds[static_cast<size_t>(i)] = true;
    }
    return loaded;
}

// The pointers are nulled as well as freed, so a second call does no harm.
void forget_graphics() {
    std::free(tile);
    tile = nullptr;
    std::free(hero);
    hero = nullptr;
    for (UINT8*& sprite : fiende_sprite) {
        std::free(sprite);
        sprite = nullptr;
    }
}

std::array<bool, kKinds> chosen_kinds(const mapinfo& header) {
    std::array<bool, kKinds> chosen{};
    for (int i = 0; i < kKinds; ++i) chosen[static_cast<size_t>(i)] = header.vald_fiende[i] == 1;
    return chosen;
}

std::array<bool, kKinds> used_kinds(const mapinfo& header) {
    std::array<bool, kKinds> used = chosen_kinds(header);
    // `sort` counts kinds from 1, so 3 marks index 2; values outside 1 to kKinds mark nothing.
    for (const sakinfo& slot : header.fiender)
        if (slot.sort >= 1 && slot.sort <= kKinds) used[static_cast<size_t>(slot.sort - 1)] = true;
    return used;
}

std::array<bool, kKinds> every_kind() {
    std::array<bool, kKinds> all{};
    for (int i = 0; i < kKinds; ++i) all[static_cast<size_t>(i)] = kind_has_files(i);
    return all;
}

}  // namespace vmp
