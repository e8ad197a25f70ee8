// What the editor's figures compare with, run by editor_cpu.sh beside it under Xvfb:
//
//   floors sleep            sleeps to 70 deadlines a second, forever: the least a 70 Hz loop
//                           costs
//   floors motion           a 1280 x 960 window at the screen's left edge that only takes its
//                           events (pointer motion), forever: the least that delivering the
//                           motion costs
//   floors shm W H [write]  a 1280 x 960 window at the screen's right edge that puts a
//                           W x H image into itself through MIT-SHM 70 times a second and
//                           waits for the X server each time, forever: the least that
//                           sending a rectangle costs; with `write`, every pixel of the image
//                           is written anew before each put (a picture changed whole), the
//                           least that making and sending a new rectangle costs
//   floors window           a bare 1280 x 960 window with the same renderer as the editor
//                           under Xvfb, one blue frame, then its events, forever
//   floors watch X Y RRGGBB SECONDS
//                           watches the screen pixel at X, Y from outside and prints the
//                           moment (CLOCK_REALTIME ns) it first shows the colour; status 1
//                           when it does not within SECONDS
#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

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

// Sleeps to the next of 70 deadlines a second from `next` on.
void sleep_to_next(int64_t* next) {
    *next += 1'000'000'000 / 70;
    timespec ts{static_cast<time_t>(*next / 1'000'000'000), static_cast<long>(*next % 1'000'000'000)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

int sleeper() {
    int64_t next = now(CLOCK_MONOTONIC);
    for (;;) sleep_to_next(&next);
}

// The image in shared memory, centred in the window as the editor's view is in its picture.
int shm_sender(int w, int h, bool write) {
    Display* d = XOpenDisplay(nullptr);
    if (!d || !XShmQueryExtension(d) || w <= 0 || h <= 0 || w > kW || h > kH) {
        std::fprintf(stderr, "floors: no display with MIT-SHM, or a size outside 1280 x 960\n");
        return 2;
    }
    const int screen = DefaultScreen(d);
    const Window win =
        XCreateSimpleWindow(d, RootWindow(d, screen), DisplayWidth(d, screen) - kW, 0, kW, kH, 0, 0, 0);
    XStoreName(d, win, "floor: shm");
    XSelectInput(d, win, ExposureMask);
    XMapWindow(d, win);
    XShmSegmentInfo info{};
    XImage* image =
        XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, nullptr, &info, w, h);
    if (!image) return 2;
    info.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * h, IPC_CREAT | 0600);
    if (info.shmid < 0) return 2;
    info.shmaddr = image->data = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    shmctl(info.shmid, IPC_RMID, nullptr);  // gone once both sides detach
    if (!XShmAttach(d, &info)) return 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) XPutPixel(image, x, y, (x * 7 + y * 13) & 0xFFFFFF);
    const GC gc = DefaultGC(d, screen);
    int64_t next = now(CLOCK_MONOTONIC);
    for (uint32_t frame = 0;; ++frame) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        // The least writing of a new picture: each row a run of its own colour, anew each
        // frame (the stores, without any reading to make them from).
        for (int y = 0; write && y < h; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(image->data + size_t(image->bytes_per_line) * y);
            const uint32_t colour = (frame * 7919u + uint32_t(y) * 13u) & 0xFFFFFFu;
            for (int x = 0; x < w; ++x) row[x] = colour;
        }
        XShmPutImage(d, win, gc, image, 0, 0, (kW - w) / 2, (kH - h) / 2, w, h, False);
        XSync(d, False);
        sleep_to_next(&next);
    }
}

// A window of the editor's size drawn once, then only its events taken: centred where the
// editor's opens, or at the screen's left edge, beside it on a wide screen.
int window(const char* title, Uint8 r, Uint8 g, Uint8 b, bool centred) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail("cannot start the video");
    const int at = centred ? int(SDL_WINDOWPOS_CENTERED) : 0;
    SDL_Window* w = SDL_CreateWindow(title, at, at, kW, kH, 0);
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
    // The editor hides the system pointer over its picture: the X server draws none there.
    if (!centred) SDL_ShowCursor(SDL_DISABLE);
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
    if (std::strcmp(mode, "motion") == 0) return window("floor: motion", 0, 0, 0, false);
    if (std::strcmp(mode, "window") == 0) return window("floor: window", 0, 0, 0xAA, true);
    if (std::strcmp(mode, "shm") == 0 && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "write") == 0)))
        return shm_sender(std::atoi(argv[2]), std::atoi(argv[3]), argc == 5);
    if (std::strcmp(mode, "watch") == 0 && argc == 6)
        return watch(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 16),
                     std::atof(argv[5]));
    std::fprintf(stderr,
                 "usage: floors sleep | motion | window | shm W H [write] | watch X Y RRGGBB SECONDS\n");
    return 2;
}
