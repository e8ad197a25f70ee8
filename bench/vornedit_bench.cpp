// Speed of the editor's frame against SDL2's own blits and against plain memory copies:
// frame composition, presentation through the DAC, each blitter's paths, growth with the map's
// size, and the level files. Each pair runs in one process with its repetitions interleaved,
// so the ratios hold on a busy machine. Prints the median and fastest ns of each benchmark,
// then the ratios and their goals.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "heap_count.h"
#include "keeping/history.h"
#include "maprender/VORNGRAF.h"
#include "platform/dos.h"
#include "platform/headless/headless.h"
#include "platform/machine.h"
#include "platform/present/crisp_scaler.h"
#include "platform/present/present_convert.h"
#include "ratio_reporter.h"
#include "scene.h"

namespace {

using bench::kView;
using bench::View;

bench::SdlScene sdl;
size_t frame_bytes = 0;

// ---- levels: the demo level and two of the sizes a level can take ----

struct Level {
    UINT8* grid;
    INT16 bredd, hojd;
};
Level demo;

Level make_level(INT16 bredd, INT16 hojd) {
    Level l{static_cast<UINT8*>(std::malloc(size_t(bredd) * size_t(hojd))), bredd, hojd};
    for (int q = 0; q < hojd; ++q)
        for (int p = 0; p < bredd; ++p)
            l.grid[q * bredd + p] = static_cast<UINT8>((7 * p + 3 * q) % AntalTiles);
    return l;
}
Level narrow = {}, wide = {};

void use_level(const Level& l, const View& v) {
    map = l.grid;
    kartbredd = l.bredd;
    karthojd = l.hojd;
    bench::place_objects(v);
}

// ---- 1. frame composition ----

void Compose_Ours(benchmark::State& state) {
    use_level(demo, kView);
    for (auto _ : state) {
        bench::compose_frame(kView);
        benchmark::ClobberMemory();
    }
}

// The same frame as the idle editor draws it: after a retrace's sleep, when the frame's
// memory has left the caches.
void Compose_OursAfterSleep(benchmark::State& state) {
    use_level(demo, kView);
    for (auto _ : state) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::microseconds(14286));
        state.ResumeTiming();
        bench::compose_frame(kView);
        benchmark::ClobberMemory();
    }
}

void Compose_Sdl(benchmark::State& state) {
    use_level(demo, kView);
    for (auto _ : state) {
        bench::compose_frame_sdl(sdl, kView);
        benchmark::ClobberMemory();
    }
}

void copy_bytes(benchmark::State& state, size_t n) {
    std::vector<UINT8> from(n, 1), to(n, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), n);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void Compose_MemcpyOfFrameBytes(benchmark::State& state) { copy_bytes(state, frame_bytes); }

// ---- 4. growth: the same frame on a small and on a very wide level ----

constexpr View kGrowthView{5, 3, 150, 90, 4};  // inside the scroll range of both levels

void Growth_Compose22x11(benchmark::State& state) {
    use_level(narrow, kGrowthView);
    for (auto _ : state) {
        bench::compose_frame(kGrowthView);
        benchmark::ClobberMemory();
    }
}

void Growth_Compose2340x14(benchmark::State& state) {
    use_level(wide, kGrowthView);
    for (auto _ : state) {
        bench::compose_frame(kGrowthView);
        benchmark::ClobberMemory();
    }
}

// loadmap and savemap of a level of the most cells a level can have, 217 x 151 = 32,767.
std::string level_file;

struct SavedState {
    mapinfo header = mapsaker;
    UINT8* grid = map;
    INT16 bredd = kartbredd, hojd = karthojd, tiles = AntalTiles, set = tilesheme;
    UINT16 sx = startX, sy = startY;
    ~SavedState() {
        mapsaker = header;
        map = grid;
        kartbredd = bredd;
        karthojd = hojd;
        AntalTiles = tiles;
        tilesheme = set;
        startX = sx;
        startY = sy;
    }
};

// Runs `body` with a level of 217 x 151 cells as the editor's level.
template <typename Body>
void with_big_level(Body body) {
    SavedState saved;
    Level big = make_level(217, 151);
    use_level(big, kView);
    mapsaker.bredd = 217;
    mapsaker.hojd = 151;
    body();
    std::free(big.grid);
}

void Level_Savemap32767(benchmark::State& state) {
    with_big_level([&] {
        for (auto _ : state)
            if (!savemap(level_file.c_str())) state.SkipWithError("savemap failed");
    });
}

// ---- the editing frame with the shell's history watching the level, and without ----

// The history's work in each frame the program takes no key or button (the pointer moving,
// scrolling, idle): the look for a step, which compares the level with its last step only
// after such input (the largest level), and the clock read for the recovery copy's refresh.
void Keeping_Frame(benchmark::State& state, bool history_on) {
    with_big_level([&] {
        keeping::History history;
        history.start({{reinterpret_cast<uint8_t*>(&mapsaker), sizeof mapsaker},
                       {map, static_cast<size_t>(kartbredd) * static_cast<size_t>(karthojd)}});
        for (auto _ : state) {
            bench::compose_frame(kView);
            if (history_on) {
                benchmark::DoNotOptimize(history.record_after(pc::machine().input_taken));
                benchmark::DoNotOptimize(std::chrono::steady_clock::now());
            }
            benchmark::ClobberMemory();
        }
    });
}
void Keeping_FrameOff(benchmark::State& state) { Keeping_Frame(state, false); }
void Keeping_FrameOn(benchmark::State& state) { Keeping_Frame(state, true); }

void Level_Loadmap32767(benchmark::State& state) {
    SavedState saved;
    map = nullptr;  // loadmap releases the grid it replaces
    for (auto _ : state)
        if (!loadmap(level_file.c_str())) state.SkipWithError("loadmap failed");
    if (kartbredd * karthojd != 32767) state.SkipWithError("the level read back has another size");
    std::free(map);
}

// ---- 2. presentation: display memory through the DAC into 32-bit pixels ----

using Frame = std::array<UINT8, 64000>;
Frame frame_a, frame_moved, frame_all_new;
std::array<uint32_t, 256> lut;

struct Window {
    Frame shadow;
    std::array<uint32_t, 64000> pixels{};
};

// Converts `a` and `b` in turn, each against the other in the shadow copy.
void present_alternating(benchmark::State& state, const Frame& a, const Frame& b) {
    static Window w;
    present::convert_all(a.data(), lut.data(), w.shadow.data(), w.pixels.data(), 320, 200);
    const Frame* next[2] = {&b, &a};
    int i = 0;
    present::Region changed;
    for (auto _ : state) {
        present::convert_changes(next[i]->data(), lut.data(), w.shadow.data(), w.pixels.data(), 320, 200,
                                 &changed);
        i ^= 1;
        benchmark::ClobberMemory();
    }
}

void Present_OursEverythingChanged(benchmark::State& state) {
    present_alternating(state, frame_a, frame_all_new);
}
void Present_OursPointerMoved(benchmark::State& state) { present_alternating(state, frame_a, frame_moved); }

void Present_OursNewPalette(benchmark::State& state) {
    static Window w;
    for (auto _ : state) {
        present::convert_all(frame_a.data(), lut.data(), w.shadow.data(), w.pixels.data(), 320, 200);
        benchmark::ClobberMemory();
    }
}

void Present_Sdl(benchmark::State& state) {
    SDL_Surface* from =
        SDL_CreateRGBSurfaceWithFormatFrom(frame_a.data(), 320, 200, 8, 320, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* to = SDL_CreateRGBSurfaceWithFormat(0, 320, 200, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!from || !to || SDL_SetSurfacePalette(from, sdl.palette) != 0) bench::fail(SDL_GetError());
    for (auto _ : state) {
        SDL_BlitSurface(from, nullptr, to, nullptr);
        benchmark::ClobberMemory();
    }
    SDL_FreeSurface(to);
    SDL_FreeSurface(from);
}

// The crisp scale of a whole 320 x 200 picture, as scrolling asks of every frame, with each
// instruction set's row loops, into a window's 4:3 rectangle: 1280 x 960 (whole factors
// across) and 1440 x 1080 (fullscreen on a 1920 x 1080 screen, between them); beside a
// memcpy of the bytes it writes.
struct ScaleCase {
    const char* name;
    present::Simd simd;
    int out_w, out_h;
};
const ScaleCase scale_cases[] = {
    {"scale/scalar/1280x960", present::Simd::scalar, 1280, 960},
    {"scale/sse2/1280x960", present::Simd::sse2, 1280, 960},
    {"scale/avx2/1280x960", present::Simd::avx2, 1280, 960},
    {"scale/scalar/1440x1080", present::Simd::scalar, 1440, 1080},
    {"scale/sse2/1440x1080", present::Simd::sse2, 1440, 1080},
    {"scale/avx2/1440x1080", present::Simd::avx2, 1440, 1080},
};

std::vector<uint32_t> scale_source() {
    std::vector<uint32_t> src(64000);
    for (size_t i = 0; i < src.size(); ++i) src[i] = lut[frame_a[i]];
    return src;
}

void Scale(benchmark::State& state, const ScaleCase& c) {
    if (!present::simd_supported(c.simd)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    static const std::vector<uint32_t> src = scale_source();
    std::vector<uint32_t> out(size_t(c.out_w) * c.out_h);
    present::CrispScaler scaler(c.simd);
    scaler.configure(320, 200, c.out_w, c.out_h);
    for (auto _ : state) {
        scaler.invalidate();
        scaler.scale(src.data(), present::Region::all(320, 200), out.data(), c.out_w);
        benchmark::ClobberMemory();
    }
}

void Scale_MemcpyOfOutput(benchmark::State& state, int out_w, int out_h) {
    std::vector<uint32_t> from(size_t(out_w) * out_h, 0x00AA00u), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
}

// ---- 3. each blitter on its fast path and its clipped path, beside memcpy of its rows ----

using Blitter = void (*)(INT16, INT16, UINT8*, UINT16, UINT16, UINT16);

struct BlitCase {
    const char* name;
    Blitter blit;
    UINT8** sprite;
    int bredd, hojd, x, y;
};

// The map view's window; the hero and a tile, wholly inside and cut by the left edge.
const BlitCase blit_cases[] = {
    {"trans/fast", Put_TransSprite, &hero, 29, 40, 100, 60},
    {"trans/clipped", Put_TransSprite, &hero, 29, 40, -1, 60},
    {"reverse/fast", Put_ReverseTransSprite, &hero, 29, 40, 100, 60},
    {"reverse/clipped", Put_ReverseTransSprite, &hero, 29, 40, -1, 60},
    {"solid/fast", Put_SolidSprite, &tile, 14, 14, 100, 60},
    {"solid/clipped", Put_SolidSprite, &tile, 14, 14, 4, 60},
};

void Blit(benchmark::State& state, const BlitCase& c) {
    for (auto _ : state) {
        c.blit(static_cast<INT16>(c.x), static_cast<INT16>(c.y), *c.sprite, static_cast<UINT16>(c.bredd),
               static_cast<UINT16>(c.hojd), virt);
        benchmark::ClobberMemory();
    }
}

// The rows the blit draws, copied with memcpy.
void BlitRows(benchmark::State& state, const BlitCase& c) {
    const int left = std::max(c.x, int(Xmin)), right = std::min(c.x + c.bredd, int(Xmax));
    const int langd = right - left, height = c.hojd;
    UINT8* to = segment_base(virt) + c.y * 320 + left;
    const UINT8* from = *c.sprite + (left - c.x);
    for (auto _ : state) {
        for (int r = 0; r < height; ++r) std::memcpy(to + r * 320, from + r * c.bredd, size_t(langd));
        benchmark::ClobberMemory();
    }
}

void Blit_SdlRleHero(benchmark::State& state) {
    SDL_Rect view{VIEW_X, VIEW_Y, VIEW_W, VIEW_H};
    SDL_SetClipRect(sdl.virt, &view);
    for (auto _ : state) {
        SDL_Rect at{100, 60, 0, 0};
        SDL_BlitSurface(sdl.hero, nullptr, sdl.virt, &at);
        benchmark::ClobberMemory();
    }
}

// The editing loop itself on the headless machine, `frames` frames with the pointer moving
// over the view: the heap allocations made from its first frame to its last.
uint64_t edit_loop_allocations(int frames) {
    int polls = 0;
    uint64_t first = 0, last = 0;
    headless::set_mouse_driver_hook([&](REGS& regs, const SREGS*) {
        if (regs.x.ax == 3) {  // the status request, once a frame
            ++polls;
            pc::machine().mouse.move(100 + polls % 400, 40 + polls % 120);
            if (polls == 1) first = bench::heap_allocations();
            if (polls == frames) {
                last = bench::heap_allocations();
                pc::machine().keyboard.push(27);  // Esc ends the loop after this frame
            }
        }
        pc::machine().mouse.service(regs.x);
    });
    edit();
    headless::set_mouse_driver_hook({});
    return last - first;
}

void prepare() {
    bench::load_scene(GAME_DIR);
    bench::open_sdl_scene(sdl);
    demo = Level{map, kartbredd, karthojd};
    narrow = make_level(22, 11);
    wide = make_level(2340, 14);

    // The two scenes must be the same picture, or the comparison means nothing.
    Cls(0, virt);
    Cls(0, sdl.virt_handle);
    bench::compose_frame(kView);
    frame_a = pc::machine().vga.memory;
    bench::compose_frame_sdl(sdl, kView);
    if (pc::machine().vga.memory != frame_a) bench::fail("the SDL scene draws another picture than ours");
    frame_bytes = bench::frame_bytes_written(kView);

    View moved = kView;
    moved.mouseX += 3;
    moved.mouseY += 2;
    bench::compose_frame(moved);
    frame_moved = pc::machine().vga.memory;
    for (size_t i = 0; i < frame_a.size(); ++i) frame_all_new[i] = static_cast<UINT8>(frame_a[i] ^ 0x55);
    for (int i = 0; i < 256; ++i) lut[i] = pc::machine().vga.argb(static_cast<uint8_t>(i));

    char dir[] = "/tmp/vornedit-bench.XXXXXX";
    if (!mkdtemp(dir)) bench::fail("cannot make a temporary folder");
    level_file = std::string(dir) + "/big.vmp";
    with_big_level([] {
        if (!savemap(level_file.c_str())) bench::fail("cannot write a level to read back");
    });
    std::atexit([] {
        std::remove(level_file.c_str());
        rmdir(level_file.substr(0, level_file.rfind('/')).c_str());
    });
}

void register_all() {
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("compose/ours", Compose_Ours);
    RegisterBenchmark("compose/ours_after_sleep", Compose_OursAfterSleep)->Iterations(70);
    RegisterBenchmark("compose/sdl", Compose_Sdl);
    RegisterBenchmark("compose/memcpy_of_frame_bytes", Compose_MemcpyOfFrameBytes);
    RegisterBenchmark("present/ours_everything_changed", Present_OursEverythingChanged);
    RegisterBenchmark("present/ours_pointer_moved", Present_OursPointerMoved);
    RegisterBenchmark("present/ours_new_palette", Present_OursNewPalette);
    RegisterBenchmark("present/sdl", Present_Sdl);
    for (const ScaleCase& c : scale_cases) RegisterBenchmark(c.name, Scale, c);
    RegisterBenchmark("scale/memcpy/1280x960", Scale_MemcpyOfOutput, 1280, 960);
    RegisterBenchmark("scale/memcpy/1440x1080", Scale_MemcpyOfOutput, 1440, 1080);
    for (const BlitCase& c : blit_cases) {
        RegisterBenchmark((std::string("blit/") + c.name).c_str(), Blit, c);
        RegisterBenchmark((std::string("rows/") + c.name).c_str(), BlitRows, c);
    }
    RegisterBenchmark("blit/sdl_rle/fast", Blit_SdlRleHero);
    RegisterBenchmark("growth/compose_22x11", Growth_Compose22x11);
    RegisterBenchmark("growth/compose_2340x14", Growth_Compose2340x14);
    RegisterBenchmark("level/savemap_32767_cells", Level_Savemap32767);
    RegisterBenchmark("level/loadmap_32767_cells", Level_Loadmap32767);
    RegisterBenchmark("keeping/frame_history_off", Keeping_FrameOff);
    RegisterBenchmark("keeping/frame_history_on", Keeping_FrameOn);
}

const bench::Ratio ratios[] = {
    {"compose: ours / SDL blits", "compose/ours", "compose/sdl", 0.33},
    {"compose: ours / memcpy of the bytes written", "compose/ours", "compose/memcpy_of_frame_bytes", 5.0},
    {"compose: after a retrace's sleep / warm", "compose/ours_after_sleep/iterations:70", "compose/ours", 0},
    {"present, everything changed: ours / SDL", "present/ours_everything_changed", "present/sdl", 0.8},
    {"present, pointer moved: ours / SDL", "present/ours_pointer_moved", "present/sdl", 0.25},
    {"present, new palette: ours / SDL", "present/ours_new_palette", "present/sdl", 0},
    {"scale 1280x960: SSE2 / plain C++", "scale/sse2/1280x960", "scale/scalar/1280x960", 0},
    {"scale 1280x960: AVX2 / plain C++", "scale/avx2/1280x960", "scale/scalar/1280x960", 0},
    {"scale 1280x960: AVX2 / memcpy of its output", "scale/avx2/1280x960", "scale/memcpy/1280x960", 0},
    {"scale 1440x1080: SSE2 / plain C++", "scale/sse2/1440x1080", "scale/scalar/1440x1080", 0},
    {"scale 1440x1080: AVX2 / plain C++", "scale/avx2/1440x1080", "scale/scalar/1440x1080", 0},
    {"scale 1440x1080: AVX2 / memcpy of its output", "scale/avx2/1440x1080", "scale/memcpy/1440x1080", 0},
    {"trans fast / memcpy of its rows", "blit/trans/fast", "rows/trans/fast", 0},
    {"trans clipped / memcpy of its rows", "blit/trans/clipped", "rows/trans/clipped", 0},
    {"reverse fast / memcpy of its rows", "blit/reverse/fast", "rows/reverse/fast", 0},
    {"reverse clipped / memcpy of its rows", "blit/reverse/clipped", "rows/reverse/clipped", 0},
    {"solid fast / memcpy of its rows", "blit/solid/fast", "rows/solid/fast", 0},
    {"solid clipped / memcpy of its rows", "blit/solid/clipped", "rows/solid/clipped", 0},
    {"trans fast / SDL RLE colour key", "blit/trans/fast", "blit/sdl_rle/fast", 0},
    {"growth: 2340x14 / 22x11", "growth/compose_2340x14", "growth/compose_22x11", 1.1},
    {"editing frame: history on / off", "keeping/frame_history_on", "keeping/frame_history_off", 1.02},
};

// `--benchmark_out=FILE` with FILE made absolute against the working directory of the start.
std::string with_absolute_output(const std::string& arg) {
    const std::string flag = "--benchmark_out=";
    if (arg.compare(0, flag.size(), flag) != 0 || arg.size() == flag.size()) return arg;
    return flag + std::filesystem::absolute(arg.substr(flag.size())).string();
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults first, so that flags given on the command line win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_min_time=0.05"};
    for (std::string& d : defaults) args.push_back(d.data());
    // The benchmark reads the demo game folder as its working directory: a relative output
    // file named on the command line goes where it was given, not into the game folder.
    std::vector<std::string> given(argv + 1, argv + argc);
    for (std::string& a : given) a = with_absolute_output(a);
    for (std::string& a : given) args.push_back(a.data());
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    prepare();
    std::printf("frame composition writes %zu bytes\n", frame_bytes);
    constexpr int kLoopFrames = 1000;
    std::printf("the editing loop makes %llu heap allocations in %d frames\n",
                static_cast<unsigned long long>(edit_loop_allocations(kLoopFrames)), kLoopFrames - 1);
    register_all();
    bench::RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.all_goals_met() ? 0 : 1;
}
