// A picture or palette from the fuzzer, read by vmptool's art importers in-process: as a PNG of
// tiles, as a PNG of a sprite and as a palette (GIMP text, Adobe colour table, swatch PNG). Each
// must refuse it or write a file that exports and imports again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "art.h"
#include "commands.h"
#include "fuzz_support.h"
#include "image.h"

namespace {

namespace fs = std::filesystem;

// A game folder of our own, with the demo game's palette, in the scratch folder.
const fs::path& game_folder() {
    static const fs::path game = [] {
        const fs::path dir = fuzz::scratch() / "game";
        fs::create_directories(dir / "data");
        fs::copy_file(fs::path(GAME_DIR) / "data" / "ulvane.pal", dir / "data" / "ulvane.pal",
                      fs::copy_options::overwrite_existing);
        return dir;
    }();
    return game;
}

// The importers say why they refuse on stderr; that goes nowhere during a run, so that the log
// keeps only findings (the sanitizers write to the descriptor, not through stderr).
class Quiet {
public:
    Quiet() : saved_(stderr) {
        static FILE* null = std::fopen("/dev/null", "w");
        if (null) stderr = null;
    }
    ~Quiet() {
        std::fflush(stderr);
        stderr = saved_;
    }

private:
    FILE* saved_;
};

// Imports `input` into `written`; when that works, exports it to `exported` and imports that
// into `again`, which must give the same bytes. A refusal must leave no file.
template <typename Import, typename Export>
void round_trip(const fs::path& input, const fs::path& written, const fs::path& exported,
                const fs::path& again, Import import, Export export_, const char* what) {
    for (const fs::path& f : {written, exported, again}) fs::remove(f);
    int status;
    {
        Quiet quiet;
        status = import(input, written);
    }
    if (status != vmp::kDone) {
        fuzz::check(!fs::exists(written), what);
        return;
    }
    int exported_status, again_status = vmp::kProblems;
    {
        Quiet quiet;
        exported_status = export_(written, exported);
        if (exported_status == vmp::kDone) again_status = import(exported, again);
    }
    fuzz::check(exported_status == vmp::kDone, "an imported file does not export");
    fuzz::check(again_status == vmp::kDone, "an exported file does not import");
    fuzz::check(fuzz::read_file(again) == fuzz::read_file(written),
                "an imported file did not come back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path dir = fuzz::scratch();
    const std::vector<uint8_t> input(data, data + size);
    vmp::ArtOptions options;
    options.game = game_folder();

    // A sheet of tiles.
    const fs::path png = dir / "input.png";
    fuzz::write_file(png, input);
    round_trip(
        png, dir / "tiles.til", dir / "tiles.png", dir / "tiles-again.til",
        [&](const fs::path& in, const fs::path& out) { return vmp::run_tiles_import(in, out, 0, options); },
        [&](const fs::path& til, const fs::path& out) { return vmp::run_tiles_export(til, out, 0, options); },
        "refused tiles left a file");

    // A sprite of a name the editor does not load, so that only the picture decides its size.
    vmp::Image image;
    std::string why;
    const bool picture =
        vmp::read_png(png, image, why, [](const vmp::Image&, std::string&) { return std::optional<int>(0); });
    round_trip(
        png, dir / "art.spr", dir / "art.png", dir / "art-again.spr",
        [&](const fs::path& in, const fs::path& out) { return vmp::run_sprite_import(in, out, options); },
        [&](const fs::path& spr, const fs::path& out) {
            return vmp::run_sprite_export(spr, out, picture ? image.width : 1, options);
        },
        "a refused sprite left a file");
    if (fs::exists(dir / "art.spr"))
        fuzz::check(
            picture && fs::file_size(dir / "art.spr") == uintmax_t(image.width) * uintmax_t(image.height),
            "a sprite not of the picture's size");

    // A palette, as each kind of file the importer reads.
    for (const std::string ext : {".gpl", ".act", ".png"}) {
        const fs::path in = dir / ("palette-in" + ext);
        fuzz::write_file(in, input);
        round_trip(
            in, dir / "palette.pal", dir / ("palette-out" + ext), dir / "palette-again.pal",
            [](const fs::path& from, const fs::path& out) { return vmp::run_palette_import(from, out); },
            [](const fs::path& pal, const fs::path& out) { return vmp::run_palette_export(pal, out); },
            "a refused palette left a file");
        if (fs::exists(dir / "palette.pal"))
            fuzz::check(fs::file_size(dir / "palette.pal") == 768, "a palette not of 256 entries");
    }
    return 0;
}
