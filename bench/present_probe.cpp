// Loaded into the real editor with LD_PRELOAD by editor_cpu.sh: writes one line to the file
// named by VORN_PROBE_LOG for every frame the window presents and for every key the program
// takes from SDL, with the time and the heap allocations made since the previous line.
//
//   key T                     a key (or typed text) event was taken at T
//   present T N ALLOCS WHAT   the N-th presentation, done at T; WHAT is menu (the blue menu
//                             screen), editor (the tile preview shows) or other
//   mark TOTAL                on SIGUSR1: the heap allocations made since the process began
//
// T is CLOCK_REALTIME in ns, comparable with `date +%s%N` in the script.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "heap_count.h"

namespace {

FILE* log_file = nullptr;
uint64_t presents = 0;
uint64_t allocations_logged = 0;
bool menu_seen = false, editor_seen = false;

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int mark_fd = -1;

// Written with write() alone, as a signal handler may: whole lines appended to the log.
void on_mark(int) {
    char line[32] = "mark ";
    char digits[24];
    int n = 0;
    uint64_t v = bench::heap_allocations();
    do digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) != 0);
    int at = 5;
    while (n > 0) line[at++] = digits[--n];
    line[at++] = '\n';
    if (mark_fd >= 0 && write(mark_fd, line, static_cast<size_t>(at)) < 0) return;
}

// The log opened before main, appended to by lines and by marks alike.
__attribute__((constructor)) void open_log() {
    const char* path = std::getenv("VORN_PROBE_LOG");
    if (!path) return;
    if (FILE* empty = std::fopen(path, "w")) std::fclose(empty);
    log_file = std::fopen(path, "a");
    if (!log_file) return;
    std::setvbuf(log_file, nullptr, _IOLBF, 0);
    mark_fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    struct sigaction sa = {};
    sa.sa_handler = on_mark;
    sa.sa_flags = SA_RESTART;
    sigaction(SIGUSR1, &sa, nullptr);
}

FILE* out() { return log_file; }

uint64_t allocations_since_last_line() {
    uint64_t n = bench::heap_allocations();
    uint64_t d = n - allocations_logged;
    allocations_logged = n;
    return d;
}

// The picture's rectangle: the largest centred 4:3 part of the output.
SDL_Rect picture(SDL_Renderer* r) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r, &w, &h);
    int pw = w, ph = w * 3 / 4;
    if (ph > h) ph = h, pw = h * 4 / 3;
    return SDL_Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
}

// Pixels of picture area (x, y, w, h) in 320 x 200 screen units, as 0x00RRGGBB.
bool read_area(SDL_Renderer* r, double x, double y, double w, double h, uint32_t* px, int n) {
    SDL_Rect p = picture(r);
    SDL_Rect a{p.x + int(x * p.w / 320), p.y + int(y * p.h / 200), int(w * p.w / 320), int(h * p.h / 200)};
    if (a.w * a.h > n || a.w <= 0 || a.h <= 0) return false;
    if (SDL_RenderReadPixels(r, &a, SDL_PIXELFORMAT_ARGB8888, px, a.w * 4) != 0) return false;
    for (int i = 0; i < a.w * a.h; ++i) px[i] &= 0xFFFFFFu;
    return true;
}

// The menu's blue background in its top-left text cell.
bool shows_menu(SDL_Renderer* r) {
    uint32_t px[64];
    return read_area(r, 1, 1, 1, 1, px, 64) && px[0] == 0x0000AAu;
}

// Graphics, not the menu, with a colour other than black in the tile preview below the map
// view.
bool shows_editor(SDL_Renderer* r) {
    if (shows_menu(r)) return false;
    static uint32_t px[160 * 160];
    int n = 0;
    SDL_Rect p = picture(r);
    n = int(14.0 * p.w / 320) * int(14.0 * p.h / 200);
    if (!read_area(r, 150, 180, 14, 14, px, 160 * 160)) return false;
    for (int i = 0; i < n; ++i)
        if (px[i] != 0) return true;
    return false;
}

// One presentation, done by `show`, logged with what it showed.
template <class Show>
void presenting(SDL_Renderer* renderer, Show show) {
    const char* what = "other";
    // Reading pixels back costs time: only until both screens have been seen.
    if (!menu_seen && shows_menu(renderer)) {
        menu_seen = true;
        what = "menu";
    } else if (menu_seen && !editor_seen && shows_editor(renderer)) {
        editor_seen = true;
        what = "editor";
    }
    show();
    int64_t t = now_ns();
    ++presents;
    if (FILE* f = out())
        std::fprintf(f, "present %lld %llu %llu %s\n", static_cast<long long>(t),
                     static_cast<unsigned long long>(presents),
                     static_cast<unsigned long long>(allocations_since_last_line()), what);
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Fn = void (*)(SDL_Renderer*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    presenting(renderer, [&] { real(renderer); });
}

// The window's framebuffer sent whole, or only changed rectangles of it.
int SDL_UpdateWindowSurface(SDL_Window* window) {
    using Fn = int (*)(SDL_Window*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    int result = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(window))
        presenting(renderer, [&] { result = real(window); });
    else result = real(window);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    using Fn = int (*)(SDL_Window*, const SDL_Rect*, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    int result = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(window))
        presenting(renderer, [&] { result = real(window, rects, count); });
    else result = real(window, rects, count);
    return result;
}

int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 first, Uint32 last) {
    using Fn = int (*)(SDL_Event*, int, SDL_eventaction, Uint32, Uint32);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_PeepEvents"));
    int got = real(events, count, action, first, last);
    if (action == SDL_GETEVENT && events)
        for (int i = 0; i < got; ++i)
            if (events[i].type == SDL_KEYDOWN || events[i].type == SDL_TEXTINPUT)
                if (FILE* f = out()) std::fprintf(f, "key %lld\n", static_cast<long long>(now_ns()));
    return got;
}

int SDL_WaitEventTimeout(SDL_Event* e, int timeout) {
    using Fn = int (*)(SDL_Event*, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_WaitEventTimeout"));
    int got = real(e, timeout);
    if (got && e && (e->type == SDL_KEYDOWN || e->type == SDL_TEXTINPUT))
        if (FILE* f = out()) std::fprintf(f, "key %lld\n", static_cast<long long>(now_ns()));
    return got;
}

}  // extern "C"
