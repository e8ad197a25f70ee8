// What an idle editor frame costs: 320 x 200 graphics, then retrace waits and flips of a
// virtual screen that never changes. Prints "start" and "end" around the measured frames
// (70 a second, 10 s unless given), then waits for a key so the caller can read its CPU time.
#include <cstdio>
#include <cstdlib>

#include "graphics/GRAFIK2.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    long frames = static_cast<long>(seconds * 70);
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
    for (long i = 0; i < frames; ++i) {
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
