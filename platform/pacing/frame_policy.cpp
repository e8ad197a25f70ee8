/*
 * Picks wake times from the retrace count at the last showing.
 */
#include "frame_policy.h"

namespace pacing {

bool cursor_blinks(const pc::Machine& m) { return !m.vga.graphics && m.console.cursor_shape != _NOCURSOR; }

int64_t key_wait_wake(const FrameState& s, bool pending, const FrameClock& timing, int64_t now) {
    if (pending) return timing.retrace_start(s.shown_frame);
    if (s.cursor_blinks) {
        // The next multiple strictly after shown_frame; retrace indexes start at 0, so turn - 1
        // begins retrace number turn.
        const uint64_t turn = (s.shown_frame / pc::kCursorBlinkFrames + 1) * pc::kCursorBlinkFrames;
        return timing.retrace_start(turn - 1);
    }
    return now + FrameClock::kSecond;
}

}  // namespace pacing
