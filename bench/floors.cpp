// What the editor's figures compare with, run by editor_cpu.sh beside it under Xvfb:
//
//   floors sleep            sleeps to 70 deadlines a second, forever: the least a 70 Hz loop
//                           costs
//   floors motion           a 1280 x 960 window that only takes its events (pointer motion),
//                           forever: the least that delivering the motion costs
//   floors window           a bare 1280 x 960 window with the same renderer as the editor
//                           under Xvfb, one blue frame, then its events, forever
//   floors watch X Y RRGGBB SECONDS
//                           watches the screen pixel at X, Y from outside and prints the
//                           moment (CLOCK_REALTIME ns) it first shows the colour; status 1
//                           when it does not within SECONDS
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int kW = 1280, kH = 960;

int64_t now(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "floors: %s: %s\n", what, SDL_GetError());
    std::exit(2);
}

int sleeper() {
    int64_t next = now(CLOCK_MONOTONIC);
    for (;;) {
        next += 1'000'000'000 / 70;
        timespec ts{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    }
}

// A window of the editor's size drawn once, then only its events taken.
int window(const char* title, Uint8 r, Uint8 g, Uint8 b) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("cannot start the video");
    SDL_Window* w = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW, kH, 0);
    if (!w) fail("cannot open the window");
    // The editor's renderer on a display without a GPU, unless SDL_RENDER_DRIVER names one.
    SDL_Renderer* renderer = nullptr;
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER)) {
        renderer = SDL_CreateRenderer(w, -1, 0);
    } else {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) fail("cannot draw in the window");
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_Event e;
    while (SDL_WaitEvent(&e)) {
        if (e.type == SDL_QUIT) break;
    }
    SDL_Quit();
    return 0;
}

int watch(int x, int y, unsigned long colour, double seconds) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "floors: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const int64_t end = now(CLOCK_MONOTONIC) + static_cast<int64_t>(seconds * 1e9);
    while (now(CLOCK_MONOTONIC) < end) {
        if (XImage* image = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
            XDestroyImage(image);
            if (pixel == colour) {
                std::printf("%lld\n", static_cast<long long>(now(CLOCK_REALTIME)));
                return 0;
            }
        }
        timespec pause{0, 500'000};
        nanosleep(&pause, nullptr);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "sleep") == 0) return sleeper();
    if (std::strcmp(mode, "motion") == 0) return window("floor: motion", 0, 0, 0);
    if (std::strcmp(mode, "window") == 0) return window("floor: window", 0, 0, 0xAA);
    if (std::strcmp(mode, "watch") == 0 && argc == 6)
        return watch(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 16),
                     std::atof(argv[5]));
    std::fprintf(stderr, "usage: floors sleep | motion | window | watch X Y RRGGBB SECONDS\n");
    return 2;
}
