// When a window or page that shows the machine wakes, and when it may sleep until input. The
// picture changes only when the program draws, which it does in answer to input or anew each
// frame (scrolling at the view's edge, seen as changes shown), and when a text cursor blinks.
// So after a while with nothing new shown and no input, a retrace wait may last until input
// comes; and a wait for a key need wake only for what waits to be shown or the cursor's blink.
#pragma once

#include <cstdint>

#include "frame_clock.h"
#include "platform/machine.h"

namespace pacing {

// Frames with nothing new shown and no input before the next retrace wait may go quiet.
constexpr uint64_t kQuietAfterFrames = 70;

struct FrameState {
    uint64_t shown_frame = 0;    // retraces begun by the last showing
    uint64_t busy_frame = 0;     // ... by the last change shown or input
    bool cursor_blinks = false;  // a text cursor shows, blinking by itself
};

// Whether the machine's picture changes by itself: a text cursor that shows.
bool cursor_blinks(const pc::Machine& m);

// Quiet: for kQuietAfterFrames nothing was shown anew and no input came, no cursor blinks,
// and nothing waits to be shown. `pending()` tells the last; it is asked only when all else
// holds, as it may compare display memory.
template <typename Pending>
bool quiet(const FrameState& s, Pending&& pending) {
    return s.busy_frame + kQuietAfterFrames <= s.shown_frame && !s.cursor_blinks && !pending();
}

// When a wait for a key wakes next (at `now`, on `timing`): at the next start of retrace when
// something waits to be shown (`pending`), else at the retrace where the cursor's blink
// turns, else a second from now. Input wakes it sooner.
int64_t key_wait_wake(const FrameState& s, bool pending, const FrameClock& timing, int64_t now);

}  // namespace pacing
