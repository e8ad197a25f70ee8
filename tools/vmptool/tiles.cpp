// A tileset file (.til: 14 x 14 tiles of 196 bytes, one after the other) as an indexed PNG with
// the game's palette, and back. The PNG notes how many tiles it holds, so that a sheet whose last
// row is not full comes back with the same tiles.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "art.h"
#include "commands.h"
#include "convert.h"
#include "editor/VORNEDIT.h"
#include "image.h"
#include "text.h"

namespace vmp {

namespace {

constexpr int kTileBytes = kTileSide * kTileSide;
constexpr int kMostTiles = 256;  // the numbers a cell can hold
constexpr const char* kTilesKey = "tiles";

bool png_name(const fs::path& file) { return lower_extension(file) == ".png"; }

// The tiles the editor loads from a tile file of this name, or 0 for a name it does not load.
int tiles_loaded(const fs::path& file) {
    const std::string name = lower(file.filename().string());
    for (const tilesetinfo& set : tilesets)
        if (set.file && name == fs::path(dos_path(set.file)).filename().string()) return set.tiles;
    return 0;
}

}  // namespace

int run_tiles_export(const fs::path& til, const fs::path& out, int columns, const ArtOptions& options) {
    if (!png_name(out)) {
        say("the picture's name must end in .png: " + out.string());
        return kUsage;
    }
    std::vector<UINT8> bytes;
    std::string why;
    Palette palette;
    if (!read_file_bytes(til, uintmax_t{kMostTiles} * kTileBytes + kTileBytes - 1, bytes, why) ||
        !game_palette(options.palette, art_game_folder(options.game, til), palette, why)) {
        say(why);
        return kProblems;
    }
    const int count = static_cast<int>(bytes.size() / kTileBytes);
    if (count == 0) {
        say(til.string() + " is " + std::to_string(bytes.size()) + " bytes, less than one tile of " +
            std::to_string(TILE_BYTES));
        return kProblems;
    }
    if (bytes.size() % kTileBytes)
        say(til.filename().string() + " has " + std::to_string(bytes.size() % kTileBytes) +
                " bytes after its last whole tile; they are left out",
            "warning: ");
    if (columns == 0) columns = sheet_columns(count);
    const int rows = (count + columns - 1) / columns;
    Picture sheet(columns * kTileSide, rows * kTileSide);
    for (int n = 0; n < count; ++n)
        for (int y = 0; y < kTileSide; ++y)
            std::memcpy(sheet.pixels.data() + static_cast<size_t>(n / columns * kTileSide + y) * sheet.width +
                            n % columns * kTileSide,
                        &bytes[static_cast<size_t>(n) * kTileBytes + static_cast<size_t>(y) * kTileSide],
                        kTileSide);
    const std::vector<UINT8> png =
        encode_png(sheet, palette, 1, std::nullopt, {{kTilesKey, std::to_string(count)}});
    return write_output(out, png);
}

int run_tiles_import(const fs::path& file, const fs::path& out, int count, const ArtOptions& options) {
    if (lower_extension(out) != ".til") {
        say("the tileset's name must end in .til, as " + dos_path(tileset_file(1)) + ": " + out.string());
        return kUsage;
    }
    std::string why;
    Palette palette;
    if (!game_palette(options.palette, art_game_folder(options.game, out), palette, why)) {
        say(why);
        return kProblems;
    }
    // Which tiles are taken is decided from the header: only the rows that hold them are
    // decoded, and a sheet of more tiles than a tileset can have is refused before any.
    int status = kProblems, columns = 0;
    const PngPlan plan = [&](const Image& header, std::string& refusal) -> std::optional<int> {
        if (header.width % kTileSide || header.height % kTileSide || header.width == 0 ||
            header.height == 0) {
            refusal = file.string() + " is " + std::to_string(header.width) + " x " +
                      std::to_string(header.height) + " pixels, not whole tiles of " +
                      std::to_string(TILE_SIDE) + " x " + std::to_string(TILE_SIDE);
            return std::nullopt;
        }
        columns = header.width / kTileSide;
        const int cells = columns * (header.height / kTileSide);
        if (count == 0) {
            const std::optional<long> noted = [&]() -> std::optional<long> {
                const std::optional<std::string> text = header.text_of(kTilesKey);
                if (!text) return std::nullopt;
                char* end = nullptr;
                const long n = std::strtol(text->c_str(), &end, 10);
                return *end == '\0' && n > 0 && n <= cells ? std::optional<long>(n) : std::nullopt;
            }();
            count = static_cast<int>(noted.value_or(cells));
        }
        if (count > cells) {
            status = kUsage;
            refusal = "--count " + std::to_string(count) + " is more than the " + std::to_string(cells) +
                      " tiles of " + file.string();
            return std::nullopt;
        }
        // More tiles than a cell can number would make a file that export refuses.
        if (count > kMostTiles) {
            refusal = "cannot import " + file.string() + "; nothing was written: it holds " +
                      std::to_string(count) +
                      " tiles, more than the 256 a level's cells can show (--count N takes the first N)";
            return std::nullopt;
        }
        return (count + columns - 1) / columns * kTileSide;
    };
    Image image;
    if (!read_png(file, image, why, plan)) {
        say(why);
        return status;
    }
    const Mapped mapped = map_to_palette(image, palette, {std::nullopt, options.nearest});
    if (!mapped.problems.empty()) {
        say_problems("cannot import " + file.string() +
                         "; nothing was written. Pixels off the game's palette (--nearest takes the nearest "
                         "colour):",
                     mapped.problems);
        return kProblems;
    }
    say_mapped(mapped);
    std::vector<UINT8> til(static_cast<size_t>(count) * kTileBytes);
    const Picture& sheet = mapped.picture;
    for (int n = 0; n < count; ++n)
        for (int y = 0; y < kTileSide; ++y)
            std::memcpy(&til[static_cast<size_t>(n) * kTileBytes + static_cast<size_t>(y) * kTileSide],
                        sheet.pixels.data() + static_cast<size_t>(n / columns * kTileSide + y) * sheet.width +
                            n % columns * kTileSide,
                        kTileSide);
    if (const int loaded = tiles_loaded(out); loaded && loaded != count)
        say(out.filename().string() + " now holds " + std::to_string(count) + " tiles; the editor loads " +
                std::to_string(loaded) + (count < loaded ? ", the missing ones as colour 0" : ""),
            "warning: ");
    return write_output(out, til);
}

}  // namespace vmp
