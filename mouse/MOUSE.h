// The mouse driver's services, one request each through interrupt 33h.
#pragma once

#include "gamedefs/GAMEDEFS.h"

// The calls trade plain 16-bit values with the driver, so button states and masks keep its own
// encoding. Out pointers may be null where the caller does not want that value. ResetMouse gives 0
// unless the driver answers FFFFh, and SetMouseGraphicsCursor asserts hot spots from -16 to 16.
INT16 ResetMouse();
void ShowMouseCursor();
void HideMouseCursor();
UINT16 PollMouseStatus(UINT16* x, UINT16* y);
void SetMouseCursorPosition(UINT16 x, UINT16 y);
UINT16 GetMouseButtonPressInfo(UINT16 Button, UINT16* Counter, UINT16* x, UINT16* y);
UINT16 GetMouseButtonReleaseInfo(UINT16 Button, UINT16* Counter, UINT16* x, UINT16* y);
void SetMouseXLimit(UINT16 MinimumX, UINT16 MaximumX);
void SetMouseYLimit(UINT16 MinimumY, UINT16 MaximumY);
void SetMouseGraphicsCursor(INT16 HotSpotX, INT16 HotSpotY, const void* BitmapPtr);
void SetMouseTextCursor(UINT16 ANDmask, UINT16 XORmask);
void SetMouseEventHandler(UINT16 EventMask, void (*Handler)());
void SetMouseSensitivity(UINT16 MickeysPer8X, UINT16 MickeysPer8Y);
void SetMouseProtectedArea(UINT16 Left, UINT16 Top, UINT16 Right, UINT16 Bottom);
void SetMouseAccelerationThreshold(UINT16 MickeysPerSecond);
UINT16 GetMouseInfo(UINT16* Type, UINT16* Irq);
