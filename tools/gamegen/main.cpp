// gamegen OUTDIR: writes a complete demo game folder for the editor, the same on every run.
// gamegen --help: the usage.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "art.h"
#include "editor/VORNEDIT.h"
#include "gamegen.h"
#include "platform/careful_files.h"
#include "platform/dos_names.h"

namespace fs = std::filesystem;
using namespace gamegen;

namespace {

// Writes the game's file `dos_name` ("graphics\\zom.spr", "forest.vmp") into the game folder
// `game`, its folder one of our own: a link planted where a folder or a file goes is refused or
// replaced, never followed.
bool write(const pc::files::Folder& game, const std::string& dos_name, const void* data, size_t size) {
    const std::string name = pc::dos_name_to_path(dos_name);
    const size_t slash = name.rfind('/');
    std::string why;
    const pc::files::Folder folder =
        slash == std::string::npos ? pc::files::Folder() : game.own(name.substr(0, slash), &why);
    const pc::files::Folder& into = slash == std::string::npos ? game : folder;
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!into.valid() || !into.write(file, std::string_view(static_cast<const char*>(data), size), &why,
                                     pc::files::Flush::none)) {
        std::fprintf(stderr, "gamegen: cannot write %s: %s\n",
                     pc::files::printable(game.path_of(name)).c_str(), pc::files::printable(why).c_str());
        return false;
    }
    return true;
}

bool write(const pc::files::Folder& game, const std::string& dos_name, const std::vector<uint8_t>& bytes) {
    return write(game, dos_name, bytes.data(), bytes.size());
}

// A level as the editor's map writer writes it: the header, then the cells.
bool write_level(const pc::files::Folder& game, const Level& level) {
    std::vector<uint8_t> bytes(sizeof level.header);
    std::memcpy(bytes.data(), &level.header, sizeof level.header);
    bytes.insert(bytes.end(), level.grid.begin(), level.grid.end());
    return write(game, level.name, bytes);
}

}  // namespace

constexpr const char* kUsage =
    "usage: gamegen [--] OUTDIR\n"
    "Writes a demo game folder for the editor into OUTDIR, the same on every run: the tilesets, the hero,\n"
    "the pointer, the enemy kinds' sprites and descriptions, the palette and the demo levels.\n"
    "Exit status: 0 written, 1 a file could not be written, 2 a command line that cannot be used.\n";

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // "--" ends the options, for a folder whose name begins with "-".
    const bool ended = !args.empty() && args[0] == "--";
    if (ended) args.erase(args.begin());
    if (!ended && !args.empty() && args[0].size() > 1 && args[0][0] == '-') {
        std::fprintf(stderr, "gamegen: unknown option '%s'\n%s", args[0].c_str(), kUsage);
        return 2;
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "gamegen: %s\n%s", args.empty() ? "no OUTDIR given" : "one OUTDIR only", kUsage);
        return 2;
    }
    const fs::path root = args[0];
    std::error_code ec;
    fs::create_directories(root, ec);
    std::string why;
    const pc::files::Folder game = pc::files::Folder::open(root.string(), &why);
    if (!game.valid()) {
        std::fprintf(stderr, "gamegen: cannot create %s: %s\n", pc::files::printable(root.string()).c_str(),
                     pc::files::printable(why).c_str());
        return 1;
    }

    bool ok = true;
    const std::array<uint8_t, 768> palette = build_palette();
    ok &= write(game, PALETTE_FILE, palette.data(), palette.size());
    ok &= write(game, tileset_file(1), build_wood_tiles());
    ok &= write(game, tileset_file(3), build_cave_tiles());
    ok &= write(game, HERO_FILE, build_hero());
    ok &= write(game, POINTER_FILE, build_pointer());
    for (int i = 0; i < 22; i++) {
        const fiendefil& row = fiender[i];
        if (row.namn[0] == '\0') continue;
        const EnemyKind kind = build_enemy(i, row.size);
        ok &= write(game, row.namn, kind.sprite);
        ok &= write(game, row.namn2, &kind.info, sizeof kind.info);
    }
    for (const Level& level : build_levels()) ok &= write_level(game, level);
    return ok ? 0 : 1;
}
