// The mouse driver's services: each function is one interrupt 33h request, values passed
// through unchanged in both directions.
#include "MOUSE.h"

#include <cstdint>
#include <cstdio>

#include "platform/dos.h"

static const char* file_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

[[noreturn]] static void assertion_failed(const char* condition, const char* file, int line) {
    fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file_name(file), line);
    dos_abort();
}

#define ASSERT(p) ((p) ? (void)0 : assertion_failed(#p, __FILE__, __LINE__))

// The driver takes an address as segment (ES) and offset (DX). This machine is flat and the
// driver never reads what an address points to, so the address's low 32 bits stand in for a
// far pointer: the high word as segment, the low word as offset.
static void load_address(uintptr_t address, REGS& regs, SREGS& sregs) {
    sregs.es = static_cast<UINT16>(address >> 16);
    regs.x.dx = static_cast<UINT16>(address);
}

INT16 ResetMouse() {
    REGS regs{};
    regs.x.ax = 0x00;
    int86(0x33, &regs, &regs);
    if (regs.x.ax == 0xFFFF) return static_cast<INT16>(regs.x.bx);
    return 0;
}

void ShowMouseCursor() {
    REGS regs{};
    regs.x.ax = 0x01;
    int86(0x33, &regs, &regs);
}

void HideMouseCursor() {
    REGS regs{};
    regs.x.ax = 0x02;
    int86(0x33, &regs, &regs);
}

UINT16 PollMouseStatus(UINT16* x, UINT16* y) {
    REGS regs{};
    regs.x.ax = 0x03;
    int86(0x33, &regs, &regs);
    if (x != nullptr) *x = regs.x.cx;
    if (y != nullptr) *y = regs.x.dx;
    return regs.x.bx;
}

void SetMouseCursorPosition(UINT16 x, UINT16 y) {
    REGS regs{};
    regs.x.ax = 0x04;
    regs.x.cx = x;
    regs.x.dx = y;
    int86(0x33, &regs, &regs);
}

// Services 05h and 06h answer alike: button state in AX, count in BX, position in CX, DX.
static UINT16 button_info(UINT16 service, UINT16 Button, UINT16* Counter, UINT16* x, UINT16* y) {
    REGS regs{};
    regs.x.ax = service;
    regs.x.bx = Button;
    int86(0x33, &regs, &regs);
    if (Counter != nullptr) *Counter = regs.x.bx;
    if (x != nullptr) *x = regs.x.cx;
    if (y != nullptr) *y = regs.x.dx;
    return regs.x.ax;
}

UINT16 GetMouseButtonPressInfo(UINT16 Button, UINT16* Counter, UINT16* x, UINT16* y) {
    return button_info(0x05, Button, Counter, x, y);
}

UINT16 GetMouseButtonReleaseInfo(UINT16 Button, UINT16* Counter, UINT16* x, UINT16* y) {
    return button_info(0x06, Button, Counter, x, y);
}

void SetMouseXLimit(UINT16 MinimumX, UINT16 MaximumX) {
    REGS regs{};
    regs.x.ax = 0x07;
    regs.x.cx = MinimumX;
    regs.x.dx = MaximumX;
    int86(0x33, &regs, &regs);
}

void SetMouseYLimit(UINT16 MinimumY, UINT16 MaximumY) {
    REGS regs{};
    regs.x.ax = 0x08;
    regs.x.cx = MinimumY;
    regs.x.dx = MaximumY;
    int86(0x33, &regs, &regs);
}

void SetMouseTextCursor(UINT16 ANDmask, UINT16 XORmask) {
    REGS regs{};
    regs.x.ax = 0x0A;
    regs.x.bx = 0;  // the software text cursor
    regs.x.cx = ANDmask;
    regs.x.dx = XORmask;
    int86(0x33, &regs, &regs);
}

void SetMouseEventHandler(UINT16 EventMask, void (*Handler)()) {
    REGS regs{};
    SREGS sregs{};
    regs.x.ax = 0x0C;
    regs.x.cx = EventMask;
    load_address(reinterpret_cast<uintptr_t>(Handler), regs, sregs);
    int86x(0x33, &regs, &regs, &sregs);
}

void SetMouseSensitivity(UINT16 MickeysPer8X, UINT16 MickeysPer8Y) {
    REGS regs{};
    regs.x.ax = 0x0F;
    regs.x.cx = MickeysPer8X;
    regs.x.dx = MickeysPer8Y;
    int86(0x33, &regs, &regs);
}

void SetMouseProtectedArea(UINT16 Left, UINT16 Top, UINT16 Right, UINT16 Bottom) {
    REGS regs{};
    regs.x.ax = 0x10;
    regs.x.cx = Left;
    regs.x.dx = Top;
    regs.x.si = Right;
    regs.x.di = Bottom;
    int86(0x33, &regs, &regs);
}

void SetMouseAccelerationThreshold(UINT16 MickeysPerSecond) {
    REGS regs{};
    regs.x.ax = 0x13;
    regs.x.dx = MickeysPerSecond;
    int86(0x33, &regs, &regs);
}

UINT16 GetMouseInfo(UINT16* Type, UINT16* Irq) {
    REGS regs{};
    regs.x.ax = 0x24;
    int86(0x33, &regs, &regs);
    if (Type != nullptr) *Type = regs.h.ch;
    if (Irq != nullptr) *Irq = regs.h.cl;
    return regs.x.bx;
}

// Kept last in the file, because the #line below renumbers what follows: the two hot-spot
// checks report lines 253 and 254, as this library's assertion messages always have.
void SetMouseGraphicsCursor(INT16 HotSpotX, INT16 HotSpotY, const void* BitmapPtr) {
    REGS regs{};
    SREGS sregs{};

#line 253
    ASSERT((-16 <= HotSpotX) && (HotSpotX <= 16));
    ASSERT(-16 <= HotSpotY && HotSpotY <= 16);

    regs.x.ax = 0x09;
    regs.x.bx = static_cast<UINT16>(HotSpotX);
    regs.x.cx = static_cast<UINT16>(HotSpotY);
    load_address(reinterpret_cast<uintptr_t>(BitmapPtr), regs, sregs);
    int86x(0x33, &regs, &regs, &sregs);
}
