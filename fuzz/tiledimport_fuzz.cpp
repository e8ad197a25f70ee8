// A Tiled map from the fuzzer (TMX or TMJ, beside the tilesets our export writes): read with
// the Tiled library, converted to a level, saved with the editor's writer and loaded back with
// its loader, which must give the same level.
#include <cstdint>
#include <cstring>
#include <vector>

#include "convert.h"
#include "fuzz_support.h"
#include "tiled/tiled.h"

namespace {

namespace fs = std::filesystem;

// The tileset files of the seed maps, copied into the scratch folder once.
void place_tilesets() {
    static const bool placed = [] {
        for (const auto& entry : fs::directory_iterator(TILESETS_DIR)) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".tsx" || ext == ".tsj")
                fs::copy_file(entry.path(), fuzz::scratch() / entry.path().filename(),
                              fs::copy_options::overwrite_existing);
        }
        return true;
    }();
    (void)placed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    place_tilesets();
    const fs::path map_file = fuzz::scratch() / "map.tmx", level_file = fuzz::scratch() / "level.vmp";
    fuzz::write_file(map_file, std::vector<uint8_t>(data, data + size));

    tiled::Limits limits;
    limits.layer_cells = MAX_CELLS;
    tiled::Map read;
    std::vector<std::string> problems, notes;
    vmp::Level level;
    if (!tiled::read_map(map_file, read, problems, limits)) return 0;
    if (!vmp::map_to_level(read, level, problems, notes)) return 0;
    fuzz::check(problems.empty(), "a level made although problems were found");
    fuzz::check(level.grid.size() == size_t(level.width()) * size_t(level.height()),
                "a grid not of the level's size");

    fuzz::reset_editor();
    fuzz::check(save_level(level_file.c_str(), level.header, level.grid.data()) == 1,
                "the level was not saved");
    fuzz::check(loadmap(level_file.c_str()) == 1, "the saved level does not load");
    fuzz::check(std::memcmp(&mapsaker, &level.header, sizeof mapsaker) == 0, "the header did not come back");
    fuzz::check(std::memcmp(map, level.grid.data(), level.grid.size()) == 0, "the cells did not come back");
    fuzz::reset_editor();
    return 0;
}
