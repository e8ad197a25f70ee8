#include "window_watch.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace sdl {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11)

namespace {

Window watched = 0;
Display* watched_display = nullptr;
bool lost = false;
int (*previous_handler)(Display*, XErrorEvent*) = nullptr;

// The kernel signals the process when the X server sends something, so an idle frame learns
// that nothing came without a system call. Only when no one else handles SIGIO.
bool signalled = false;
std::atomic<bool> data_arrived{true};

void on_data(int) { data_arrived.store(true, std::memory_order_relaxed); }

void ask_for_signal(int fd) {
    struct sigaction current {};
    if (signalled || sigaction(SIGIO, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL) return;
    struct sigaction ours {};
    ours.sa_handler = on_data;
    sigemptyset(&ours.sa_mask);
    ours.sa_flags = SA_RESTART;
    if (sigaction(SIGIO, &ours, nullptr) != 0) return;
    int flags = fcntl(fd, F_GETFL);
    if (fcntl(fd, F_SETOWN, getpid()) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags | O_ASYNC) != 0) {
        sigaction(SIGIO, &current, nullptr);
        return;
    }
    signalled = true;
}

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
    watched_display = wm.info.x11.display;
    ask_for_signal(ConnectionNumber(watched_display));
    lost = false;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    int (*current)(Display*, XErrorEvent*) = XSetErrorHandler(on_x_error);
    if (current != on_x_error) previous_handler = current;
}

bool window_destroyed(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    return watched && x.type == DestroyNotify && x.xdestroywindow.window == watched;
}

bool window_lost() { return lost; }

bool input_may_be_waiting() {
    if (!watched_display || QLength(watched_display) > 0) return true;
    if (signalled) return data_arrived.exchange(false, std::memory_order_relaxed);
    pollfd fd{ConnectionNumber(watched_display), POLLIN, 0};
    return poll(&fd, 1, 0) != 0;  // an error too: let the pump find out
}

bool gpu_possible(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return true;
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode, event, error;
        if (XQueryExtension(wm.info.x11.display, extension, &opcode, &event, &error)) return true;
    }
    return false;
}

#else

void watch_window(SDL_Window*) {}
bool window_destroyed(const SDL_Event&) { return false; }
bool window_lost() { return false; }
bool input_may_be_waiting() { return true; }
bool gpu_possible(SDL_Window*) { return true; }

#endif

}  // namespace sdl
