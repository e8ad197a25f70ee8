#include "display_connection.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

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

}  // namespace

void watch_connection(SDL_Window* window) {
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return;
    display = wm.info.x11.display;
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
