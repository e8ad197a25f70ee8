// The mouse driver behind interrupt 33h, in driver units: x 0..639, y 0..199.
#include <algorithm>

#include "machine.h"
#include "session/session.h"

namespace pc {

// Clamps to the range in force, so 700 becomes 639 under the default one. Unlike move, it doesn't
// tell the session, since the program itself asked.
void MouseDriver::place(int nx, int ny) {
    x = static_cast<uint16_t>(std::clamp(nx, int(min_x), int(max_x)));
    y = static_cast<uint16_t>(std::clamp(ny, int(min_y), int(max_y)));
}

void MouseDriver::move(int nx, int ny) {
    const uint16_t was_x = x, was_y = y;
    place(nx, ny);
    if (x != was_x || y != was_y) session::mouse_moved(x, y);
}

void MouseDriver::press(uint16_t bits) {
    // Reports a button unless it is both held and latched: with held 1 and latched 0, a repeated
    // left press is reported because it sets the latch again, though its count stays.
    if (bits & 7 & ~(held & latched)) session::mouse_pressed(bits);
    for (int b = 0; b < 3; ++b) {
        if ((bits >> b & 1) && !(held >> b & 1)) {
            ++press_count[b];
            press_x[b] = x;
            press_y[b] = y;
        }
    }
    held |= bits;
    // Release leaves this bit set, so a click that begins and ends between two status requests
    // still shows in the next one.
    latched |= bits;
}

void MouseDriver::release(uint16_t bits) {
    if (bits & held) session::mouse_released(bits);
    for (int b = 0; b < 3; ++b) {
        if ((bits >> b & 1) && (held >> b & 1)) {
            ++release_count[b];
            release_x[b] = x;
            release_y[b] = y;
        }
    }
    held &= static_cast<uint16_t>(~bits);
}

void MouseDriver::set(int nx, int ny, int buttons) {
    // Moving first makes the releases and presses below record the new position. With `buttons` 2,
    // release gets 5 and press gets 2.
    move(nx, ny);
    release(static_cast<uint16_t>(~buttons & 7));
    press(static_cast<uint16_t>(buttons & 7));
}

void MouseDriver::service(::WORDREGS& r) {
    if (!present) return;  // no driver: the interrupt vector points at an IRET
    // Keeps the index within the three-element arrays; larger numbers read as the left button.
    int button = r.bx < 3 ? r.bx : 0;
    switch (r.ax) {
        case 0x00:
            r.ax = 0xFFFF;
            r.bx = 2;
            // Reset drops waiting clicks and restores the full range, but keeps position, held
            // buttons and counts.
            latched = 0;
            min_x = 0, max_x = 639, min_y = 0, max_y = 199;
            break;
        case 0x03:
            r.bx = held | latched;
            latched = 0;
            r.cx = x;
            r.dx = y;
            break;
        case 0x04: place(r.cx, r.dx); break;
        case 0x05:
            r.ax = held;
            r.bx = press_count[button];
            r.cx = press_x[button];
            r.dx = press_y[button];
            press_count[button] = 0;
            break;
        case 0x06:
            r.ax = held;
            r.bx = release_count[button];
            r.cx = release_x[button];
            r.dx = release_y[button];
            release_count[button] = 0;
            break;
        case 0x07:
            // Takes the bounds in either order, as std::clamp needs min <= max; place then pulls
            // the pointer inside.
            min_x = std::min(r.cx, r.dx), max_x = std::max(r.cx, r.dx);
            place(x, y);
            break;
        case 0x08:
            min_y = std::min(r.cx, r.dx), max_y = std::max(r.cx, r.dx);
            place(x, y);
            break;
        case 0x24:
            r.ax = 0xFFFF;
            r.bx = 0x0626;  // driver version 6.26
            r.cx = 0x0400;  // PS/2 mouse, no IRQ number to report
            break;
        default: break;  // cursor shapes, handlers, sensitivity: accepted, nothing to model
    }
}

}  // namespace pc
