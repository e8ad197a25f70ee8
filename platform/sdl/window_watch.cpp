/*
 * Records the X11 window behind an SDL window and learns of its destruction in two ways: a
 * DestroyNotify that SDL passes on as a system event, and an X error naming the window, which sets
 * a flag. Until watch_window succeeds neither can report anything; in builds without X11 support
 * the functions do nothing or answer false.
 */
#include "window_watch.h"

#include <SDL_syswm.h>

namespace sdl {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11)

namespace {

Window watched = 0;
bool lost = false;
int (*previous_handler)(Display*, XErrorEvent*) = nullptr;

// Requests on the destroyed window fail before its DestroyNotify is read; Xlib's default
// handler would end the process with status 1.
int on_x_error(Display* display, XErrorEvent* e) {
    if (watched && e->resourceid == watched && (e->error_code == BadWindow || e->error_code == BadDrawable)) {
        lost = true;
        return 0;
    }
    return previous_handler ? previous_handler(display, e) : 0;
}

}  // namespace

void watch_window(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    watched = wm.info.x11.window;
    lost = false;
    // SDL leaves these events off by default, and window_destroyed depends on them.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    int (*current)(Display*, XErrorEvent*) = XSetErrorHandler(on_x_error);
    // On a repeated call Xlib hands back on_x_error itself; keeping that would make the handler
    // forward to itself without end.
    if (current != on_x_error) previous_handler = current;
}

bool window_destroyed(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    return watched && x.type == DestroyNotify && x.xdestroywindow.window == watched;
}

bool window_lost() { return lost; }

#else

void watch_window(SDL_Window*) {}
bool window_destroyed(const SDL_Event&) { return false; }
bool window_lost() { return false; }

#endif

}  // namespace sdl
