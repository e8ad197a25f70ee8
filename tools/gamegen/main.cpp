// gamegen OUTDIR: writes a complete demo game folder for the editor, the same on every run.
// gamegen --help: the usage.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "art.h"
#include "editor/VORNEDIT.h"
#include "gamegen.h"

namespace fs = std::filesystem;
using namespace gamegen;

namespace {

// The game's DOS names ("graphics\zom.spr") as paths inside the output folder.
fs::path in_game(const fs::path& root, const std::string& dos_name) {
    std::string name = dos_name;
    std::replace(name.begin(), name.end(), '\\', '/');
    return root / name;
}

// The stream is closed before it is tested, so an error while flushing the last buffered bytes
// counts as well. A failed open needs no test of its own: it sets the stream's error state, which
// is still set at the end.
bool write(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "gamegen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

bool write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    return write(path, bytes.data(), bytes.size());
}

// Levels go through the editor's own map writer.
bool write_level(const Level& level) {
    // The name goes to save_level without the output folder in front, so main must have made that
    // folder the current one first.
    const bool ok = save_level(level.name.c_str(), level.header, level.grid.data()) == 1;
    if (!ok) std::fprintf(stderr, "gamegen: cannot save %s\n", level.name.c_str());
    return ok;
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
    // A lone "-" is one character long and passes as a folder name. After "--" the test is
    // skipped, so "-- -demo" writes into a folder called -demo.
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
    fs::create_directories(root / "graphics", ec);
    fs::create_directories(root / "data", ec);
    if (ec) {
        std::fprintf(stderr, "gamegen: cannot create %s: %s\n", root.string().c_str(), ec.message().c_str());
        return 1;
    }

    // &= still calls the writer after a failure, so one run reports each file that fails and the
    // exit status becomes 1 at the end.
    bool ok = true;
    const std::array<uint8_t, 768> palette = build_palette();
    ok &= write(in_game(root, PALETTE_FILE), palette.data(), palette.size());
    ok &= write(in_game(root, tileset_file(1)), build_wood_tiles());
    ok &= write(in_game(root, tileset_file(3)), build_cave_tiles());
    ok &= write(in_game(root, HERO_FILE), build_hero());
    ok &= write(in_game(root, POINTER_FILE), build_pointer());
    for (int i = 0; i < 22; i++) {
        const fiendefil& row = fiender[i];
        // Rows without a name get no files. The row number itself selects the art, and build_enemy
        // ends the program with status 1 if a named row has no matching art.
        if (row.namn[0] == '\0') continue;
        const EnemyKind kind = build_enemy(i, row.size);
        ok &= write(in_game(root, row.namn), kind.sprite);
        // The struct goes out byte for byte, so its memory layout is the file layout.
        ok &= write(in_game(root, row.namn2), &kind.info, sizeof kind.info);
    }

    // Paths built from a relative OUTDIR stop working once the folder is entered, so the writes
    // through in_game all come before this line.
    fs::current_path(root, ec);
    if (ec) {
        std::fprintf(stderr, "gamegen: cannot enter %s\n", root.string().c_str());
        return 1;
    }
    for (const Level& level : build_levels()) ok &= write_level(level);
    return ok ? 0 : 1;
}
