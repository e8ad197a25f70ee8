// The level picker's costs: the game folder's walk when the list opens (a folder of 1,000
// levels in 100 folders), and the frame the window shows while it is open (the picture
// doubled to 640 x 400 with the list drawn over it), which it makes whenever either changes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/level_picker.h"
#include "platform/present/picker_overlay.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("vorn-picker-bench-" + std::to_string(::getpid()));
        for (int d = 0; d < 100; ++d) {
            const fs::path sub = path / ("f" + std::to_string(d));
            fs::create_directories(sub);
            for (int i = 0; i < 10; ++i)
                std::fclose(std::fopen((sub / ("l" + std::to_string(i) + ".vmp")).c_str(), "wb"));
        }
    }
    ~Folder() { fs::remove_all(path); }
};

void BM_GameLevels(benchmark::State& state) {
    static Folder folder;
    for (auto _ : state) benchmark::DoNotOptimize(pc::game_levels(folder.path.string()));
}
BENCHMARK(BM_GameLevels)->Unit(benchmark::kMillisecond);

void BM_PickerFrame(benchmark::State& state) {
    pc::Machine m;
    m.vga.graphics = true;
    m.vga.load_default_palette();
    present::Picture picture;
    picture.refresh(m, 0);
    std::vector<pc::LevelChoice> levels;
    levels.reserve(40);
    for (int i = 0; i < 40; ++i) levels.push_back({"level" + std::to_string(i) + ".vmp", "l.vmp", ""});
    pc::LevelPicker picker;
    picker.open(levels);
    std::vector<uint32_t> frame;
    for (auto _ : state) {
        present::compose_picker_frame(picture, picker, frame);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_PickerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
