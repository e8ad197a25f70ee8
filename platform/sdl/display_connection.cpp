#include "display_connection.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11) && defined(VORN_XI2)
#include <X11/extensions/XInput2.h>
#endif

namespace sdl {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(VORN_X11)

namespace {

Display* display = nullptr;

// The kernel signals the process when the X server sends something, so an idle frame learns
// that nothing came without a system call. Only when no one else handles SIGIO.
bool signalled = false;
bool signalling = false;  // ... and the connection signals now
int connection = -1;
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
    signalling = true;
    connection = fd;
}

// SDL asks for the pointer's motion over the window as XInput 2 events, besides touches: each
// reaches the program through several heap allocations (the event's data fetched, stored and
// freed), where the core event it stands for costs none of its own. Without that selection
// the server sends the core motion event, which SDL takes the same way. (SDL wants the XInput
// motion only to tell a touch's emulated pointer apart; the program takes touches as the
// pointer anyway.)
void motion_as_core_events(Window window) {
#if defined(VORN_XI2)
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return;
    int n = 0;
    XIEventMask* masks = XIGetSelectedEvents(display, window, &n);
    if (!masks) return;
    for (int i = 0; i < n; ++i) {
        XIEventMask& m = masks[i];
        if (m.mask_len * 8 <= XI_Motion || !XIMaskIsSet(m.mask, XI_Motion)) continue;
        XIClearMask(m.mask, XI_Motion);
        XISelectEvents(display, window, &m, 1);
    }
    XFree(masks);
#else
    (void)window;
#endif
}

}  // namespace

void watch_connection(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    display = wm.info.x11.display;
    motion_as_core_events(wm.info.x11.window);
    ask_for_signal(ConnectionNumber(display));
}

void signal_arrivals(bool on) {
    if (!signalled || on == signalling) return;
    const int flags = fcntl(connection, F_GETFL);
    if (flags < 0 || fcntl(connection, F_SETFL, on ? flags | O_ASYNC : flags & ~O_ASYNC) != 0) return;
    signalling = on;
    if (on) data_arrived.store(true, std::memory_order_relaxed);
}

bool input_may_be_waiting() {
    if (!display || QLength(display) > 0) return true;
    if (signalling) return data_arrived.exchange(false, std::memory_order_relaxed);
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    return poll(&fd, 1, 0) != 0;  // an error too: let the pump find out
}

void wait_for_input(int ms) {
    if (!display) {
        SDL_WaitEventTimeout(nullptr, ms);
        return;
    }
    XFlush(display);  // what SDL asked of the server goes out before the wait
    if (QLength(display) > 0 || (signalling && data_arrived.load(std::memory_order_relaxed))) return;
    // The signal for arriving data interrupts the wait as well.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, ms);
}

#else

void watch_connection(SDL_Window*) {}
void signal_arrivals(bool) {}
bool input_may_be_waiting() { return true; }
void wait_for_input(int ms) { SDL_WaitEventTimeout(nullptr, ms); }

#endif

}  // namespace sdl
