// What an idle editor frame costs: 320 x 200 graphics, then retrace waits and flips of a
// virtual screen that never changes. Prints "start" and "end" around the measured time (10 s
// unless given; a quiet window runs far fewer than 70 frames a second of it), then waits for
// a key so the caller can read its CPU time.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "graphics/GRAFIK2.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    UINT8* virscr = nullptr;
    UINT16 vaddr = 0;
    SetUpVirtual(virscr, vaddr);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) Putpixel(x, y, static_cast<UINT8>(x / 20 + 16 * (y / 25)), vaddr);
    SetMCGA();
    // The first frames bring the window up and show the picture.
    for (int i = 0; i < 3; ++i) {
        WaitRetrace();
        Flip(vaddr, VGA);
    }
    std::printf("start\n");
    std::fflush(stdout);
    using Clock = std::chrono::steady_clock;
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long frames = 0;
    for (; Clock::now() < end; ++frames) {
        WaitRetrace();
        Flip(vaddr, VGA);
    }
    std::printf("end %ld frames\n", frames);
    std::fflush(stdout);
    getch();
    SetText();
    ShutDown(virscr);
    return 0;
}
