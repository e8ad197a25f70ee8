// The connection to the window system, watched for what arrives on it, so that an idle frame
// learns that nothing came without running SDL's pump.
#pragma once

#include <SDL.h>

namespace sdl {

// Start watching the connection `window` is shown through; call once it exists.
void watch_connection(SDL_Window* window);

// Whether the window system may have input waiting: on X, events Xlib has queued or data
// from the server since the last call; elsewhere always true.
bool input_may_be_waiting();

// Whether arriving data signals the process (where it can). A busy window pumps every frame
// anyway: there the signal for each pointer motion and reply would only cost. Switching it on
// again counts as data arrived, as something may have come meanwhile.
void signal_arrivals(bool on);

// Block until the window system may have input waiting, `ms` milliseconds at most. Leaves
// what arrived for the next pump (and for input_may_be_waiting).
void wait_for_input(int ms);

}  // namespace sdl
