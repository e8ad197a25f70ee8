// The headless machine's controls, for unit tests that drive it from inside the process.
// The vornedit-headless program drives the same machine from a script on standard input.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/dos.h"

namespace headless {

// A fresh machine: text mode, default palette, empty display memory and console, no keys
// queued, a mouse present at (0, 0) with no buttons, and frames that pass without limit.
void reset();
// Script lines (as vornedit-headless reads them) that run only when the program waits for
// input: a key typed after the program has started waiting, say.
void script(const std::string& text);
void push_keys(std::initializer_list<int> codes);
void type(const std::string& text);
void set_mouse(int x, int y, int buttons);
void set_mouse_present(bool present);
uint64_t frames();  // starts of retrace so far
// Display memory through the DAC as a PNG; false when the file cannot be written.
bool write_screen_png(const std::string& path);
// The text console as the window draws it in text mode, 640 x 400 in the console font, with
// the cursor as it shows `retraces` frames in; false when the file cannot be written.
bool write_text_png(const std::string& path, uint64_t retraces);
std::string console_text();  // the 25 rows, trailing spaces removed, each ending in '\n'
// Route interrupt 33h requests to a test's own driver; an empty function restores the
// machine's driver. The hook sees the registers as loaded and leaves its answer in them.
void set_mouse_driver_hook(std::function<void(REGS& regs, const SREGS* sregs)> hook);
// Called where the process would end: a normal exit (dos_exit, the fatal error's too) or a
// wait for input that can no longer come. A hook that throws lets an in-process test or fuzz
// target go on; one that returns lets the process end as usual. reset() removes it.
void set_exit_hook(std::function<void()> hook);

}  // namespace headless
