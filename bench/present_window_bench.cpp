// The picture's way to a real window, ours against SDL's standard path for the same picture,
// each in a 1280 x 960 window of its own with the renderer the editor picks there (and SDL's
// standard path once more on SDL's default renderer). Run under
// Xvfb by present_window.sh (`ninja bench_present_window`). Real time, so that the X
// server's work on each present counts (SDL waits for it).
//
//   ours   display memory through the DAC into 32-bit pixels, the crisp scale, the texture
//          or window surface update and the present, of what changed (present::Picture and
//          sdl::Presenter, as the editor does it)
//   SDL    SDL_BlitSurface INDEX8 -> ARGB8888, SDL_UpdateTexture, SDL_RenderCopy scaled
//          into the 4:3 rectangle, SDL_RenderPresent
//
// Pictures: everything changed (every pixel differs from the last frame) and the pointer
// moved (a 20 x 20 pointer drawn and taken away in turn).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/present/geometry.h"
#include "platform/present/picture.h"
#include "platform/sdl/presenter.h"
#include "platform/sdl/renderer_choice.h"
#include "ratio_reporter.h"

namespace {

constexpr int kW = 1280, kH = 960;
using Frame = std::array<uint8_t, pc::kScreenW * pc::kScreenH>;
Frame frame_a, frame_all_new, frame_moved;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "present_window_bench: %s: %s\n", what, SDL_GetError());
    std::exit(2);
}

void make_frames() {
    for (int y = 0; y < pc::kScreenH; ++y)
        for (int x = 0; x < pc::kScreenW; ++x)
            frame_a[y * pc::kScreenW + x] =
                static_cast<uint8_t>(16 + (x / 14 * 7 + y / 14 * 13) % 200 + (x ^ y) % 3);
    for (size_t i = 0; i < frame_a.size(); ++i) frame_all_new[i] = static_cast<uint8_t>(frame_a[i] + 1);
    frame_moved = frame_a;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x <= y && x < 20; ++x) frame_moved[(90 + y) * pc::kScreenW + 150 + x] = 31;
}

struct Screen {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// The editor's choice of renderer, or SDL's default one (as most programs take it).
Screen open_screen(const char* title, int x, bool sdl_default = false) {
    Screen s;
    auto make = [&] {
        SDL_Window* w = SDL_CreateWindow(title, x, 0, kW, kH, 0);
        if (!w) fail("cannot open a window");
        return w;
    };
    s.window = make();
    s.renderer = sdl_default ? SDL_CreateRenderer(s.window, -1, 0) : sdl::choose_renderer(s.window, make);
    if (!s.renderer) fail("cannot draw in the window");
    return s;
}

// Everything the window asked for done before the timing starts.
void settle() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

struct Ours {
    Screen screen;
    std::unique_ptr<pc::Machine> machine = std::make_unique<pc::Machine>();
    present::Picture picture;
    sdl::Presenter presenter;
    uint64_t frame = 0;

    Ours() : screen(open_screen("ours", 0)) {
        if (!presenter.start(screen.window, screen.renderer)) fail("cannot make the textures");
        pc::Vga& vga = machine->vga;
        vga.graphics = true;
        vga.load_default_palette();
        ++vga.mode_generation;
        show(frame_a);
    }
    void show(const Frame& f) {
        machine->vga.copy_in(f.data(), f.size());
        picture.refresh(*machine, ++frame);
        presenter.present(picture);
    }
};

struct Standard {
    Screen screen;
    SDL_Surface* indexed = nullptr;
    SDL_Surface* converted = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Rect target{};

    explicit Standard(bool sdl_default)
        : screen(open_screen("SDL", (sdl_default ? 2 : 1) * (kW + 20), sdl_default)) {
        indexed = SDL_CreateRGBSurfaceWithFormat(0, pc::kScreenW, pc::kScreenH, 8, SDL_PIXELFORMAT_INDEX8);
        converted =
            SDL_CreateRGBSurfaceWithFormat(0, pc::kScreenW, pc::kScreenH, 32, SDL_PIXELFORMAT_ARGB8888);
        texture = SDL_CreateTexture(screen.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    pc::kScreenW, pc::kScreenH);
        if (!indexed || !converted || !texture) fail("cannot make the surfaces");
        pc::Vga vga;
        vga.load_default_palette();
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i) {
            const uint32_t c = vga.argb(static_cast<uint8_t>(i));
            colours[i] = SDL_Color{Uint8(c >> 16), Uint8(c >> 8), Uint8(c), 255};
        }
        SDL_SetPaletteColors(indexed->format->palette, colours, 0, 256);
        int w, h;
        SDL_GetRendererOutputSize(screen.renderer, &w, &h);
        const present::Rect r = present::picture_rect(w, h);
        target = SDL_Rect{r.x, r.y, r.w, r.h};
    }
    void show(const Frame& f) {
        SDL_LockSurface(indexed);
        for (int y = 0; y < pc::kScreenH; ++y)
            std::memcpy(static_cast<uint8_t*>(indexed->pixels) + y * indexed->pitch,
                        f.data() + y * pc::kScreenW, pc::kScreenW);
        SDL_UnlockSurface(indexed);
        SDL_BlitSurface(indexed, nullptr, converted, nullptr);
        SDL_UpdateTexture(texture, nullptr, converted->pixels, converted->pitch);
        SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
        SDL_RenderClear(screen.renderer);
        SDL_RenderCopy(screen.renderer, texture, nullptr, &target);
        SDL_RenderPresent(screen.renderer);
    }
};

Ours* ours = nullptr;
Standard* standard = nullptr;          // on the editor's renderer
Standard* standard_default = nullptr;  // on SDL's default renderer

template <class Path>
void alternate(benchmark::State& state, Path& path, const Frame& a, const Frame& b) {
    settle();
    path.show(a);
    const Frame* next[2] = {&b, &a};
    int i = 0;
    for (auto _ : state) {
        path.show(*next[i]);
        i ^= 1;
    }
}

void Window_OursEverythingChanged(benchmark::State& s) { alternate(s, *ours, frame_a, frame_all_new); }
void Window_OursPointerMoved(benchmark::State& s) { alternate(s, *ours, frame_a, frame_moved); }
void Window_SdlEverythingChanged(benchmark::State& s) { alternate(s, *standard, frame_a, frame_all_new); }
void Window_SdlPointerMoved(benchmark::State& s) { alternate(s, *standard, frame_a, frame_moved); }
void Window_SdlDefaultEverythingChanged(benchmark::State& s) {
    alternate(s, *standard_default, frame_a, frame_all_new);
}

const bench::Ratio ratios[] = {
    {"to the window, everything changed: ours / SDL", "window/ours_everything_changed/real_time",
     "window/sdl_everything_changed/real_time", 0.8},
    {"to the window, pointer moved: ours / SDL", "window/ours_pointer_moved/real_time",
     "window/sdl_pointer_moved/real_time", 0.1},
    {"everything changed: ours / SDL on its default renderer", "window/ours_everything_changed/real_time",
     "window/sdl_default_everything_changed/real_time", 0},
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_min_time=0.1"};
    for (std::string& d : defaults) args.push_back(d.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("cannot start the video");
    make_frames();
    ours = new Ours;
    standard = new Standard(false);
    standard_default = new Standard(true);
    settle();
    using benchmark::RegisterBenchmark;
    RegisterBenchmark("window/ours_everything_changed", Window_OursEverythingChanged)->UseRealTime();
    RegisterBenchmark("window/ours_pointer_moved", Window_OursPointerMoved)->UseRealTime();
    RegisterBenchmark("window/sdl_everything_changed", Window_SdlEverythingChanged)->UseRealTime();
    RegisterBenchmark("window/sdl_pointer_moved", Window_SdlPointerMoved)->UseRealTime();
    RegisterBenchmark("window/sdl_default_everything_changed", Window_SdlDefaultEverythingChanged)
        ->UseRealTime();
    bench::RatioReporter reporter(ratios);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.all_goals_met() ? 0 : 1;
}
