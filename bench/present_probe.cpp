// Loaded into the real editor with LD_PRELOAD by editor_cpu.sh: writes one line to the file
// named by VORN_PROBE_LOG for every frame the window presents (through SDL, or an image the
// editor puts into its window itself) and for every key the program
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
#if defined(VORN_PROBE_X)
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#endif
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

// Where a presentation's pixels can be read: the renderer's output, or an image the editor
// sends to the X server itself (the picture alone, at `w` x `h`).
struct Shown {
    SDL_Renderer* renderer = nullptr;
    const uint32_t* image = nullptr;
    int w = 0, h = 0, pitch = 0;
};

// Pixels of picture area (x, y, w, h) in 320 x 200 screen units, as 0x00RRGGBB; *n of them.
bool read_area(const Shown& s, double x, double y, double w, double h, uint32_t* px, int max, int* n) {
    SDL_Rect p = s.renderer ? picture(s.renderer) : SDL_Rect{0, 0, s.w, s.h};
    SDL_Rect a{p.x + int(x * p.w / 320), p.y + int(y * p.h / 200), int(w * p.w / 320), int(h * p.h / 200)};
    if (a.w * a.h > max || a.w <= 0 || a.h <= 0) return false;
    if (s.renderer) {
        if (SDL_RenderReadPixels(s.renderer, &a, SDL_PIXELFORMAT_ARGB8888, px, a.w * 4) != 0) return false;
    } else {
        if (a.x + a.w > s.w || a.y + a.h > s.h) return false;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) px[y * a.w + x] = s.image[(a.y + y) * s.pitch + a.x + x];
    }
    for (int i = 0; i < a.w * a.h; ++i) px[i] &= 0xFFFFFFu;
    *n = a.w * a.h;
    return true;
}

// The menu's blue background in its top-left text cell.
bool shows_menu(const Shown& s) {
    uint32_t px[64];
    int n = 0;
    return read_area(s, 1, 1, 1, 1, px, 64, &n) && px[0] == 0x0000AAu;
}

// Graphics, not the menu, with a colour other than black in the tile preview below the map
// view.
bool shows_editor(const Shown& s) {
    if (shows_menu(s)) return false;
    static uint32_t px[160 * 160];
    int n = 0;
    if (!read_area(s, 150, 180, 14, 14, px, 160 * 160, &n)) return false;
    for (int i = 0; i < n; ++i)
        if (px[i] != 0) return true;
    return false;
}

// One presentation, done by `show`, logged with what it showed.
template <class Show>
void presenting(const Shown& shown, Show show) {
    const char* what = "other";
    // Reading pixels back costs time: only until both screens have been seen.
    if (!menu_seen && shows_menu(shown)) {
        menu_seen = true;
        what = "menu";
    } else if (menu_seen && !editor_seen && shows_editor(shown)) {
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
    presenting(Shown{renderer}, [&] { real(renderer); });
}

// The window's framebuffer sent whole, or only changed rectangles of it.
int SDL_UpdateWindowSurface(SDL_Window* window) {
    using Fn = int (*)(SDL_Window*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    int result = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(window))
        presenting(Shown{renderer}, [&] { result = real(window); });
    else result = real(window);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    using Fn = int (*)(SDL_Window*, const SDL_Rect*, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    int result = 0;
    if (SDL_Renderer* renderer = SDL_GetRenderer(window))
        presenting(Shown{renderer}, [&] { result = real(window, rects, count); });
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

#if defined(VORN_PROBE_X)
// The editor's own sending of its picture: one image put a frame. (SDL's puts are its own
// calls into the library it loaded, which this does not see.)
Bool XShmPutImage(Display* d, Drawable drawable, GC gc, XImage* image, int sx, int sy, int dx, int dy,
                  unsigned w, unsigned h, Bool send_event) {
    using Fn = Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "XShmPutImage"));
    Bool result = False;
    const Shown shown{nullptr, reinterpret_cast<const uint32_t*>(image->data), image->width, image->height,
                      image->bytes_per_line / 4};
    presenting(shown, [&] { result = real(d, drawable, gc, image, sx, sy, dx, dy, w, h, send_event); });
    return result;
}
#endif

}  // extern "C"
