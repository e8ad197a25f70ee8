// When a window or page goes quiet and when a wait for a key wakes, on a frame clock from 0.
#include "platform/pacing/frame_policy.h"

#include <gtest/gtest.h>

namespace {

using pacing::FrameClock;
using pacing::FrameState;

TEST(FramePolicy, QuietAfterSeventyFramesWithNothingNewAndNoCursor) {
    // `asks`: whether the pending test (a comparison of display memory) runs, which it should
    // only when all else is quiet.
    struct Case {
        FrameState state;
        bool pending, quiet, asks;
    };
    const Case cases[] = {
        {{69, 0, false}, false, false, false},     // a frame short of the threshold
        {{70, 0, false}, false, true, true},       // nothing shown anew and no input for 70 frames
        {{500, 431, false}, false, false, false},  // input 69 frames ago
        {{500, 430, false}, false, true, true},
        {{500, 0, true}, false, false, false},  // a blinking cursor changes the picture by itself
        {{500, 0, false}, true, false, true},   // something drawn waits to be shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.state.shown_frame << " busy " << c.state.busy_frame
                                        << " blinks " << c.state.cursor_blinks << " pending " << c.pending);
        int asked = 0;
        EXPECT_EQ(pacing::quiet(c.state, [&] { return ++asked, c.pending; }), c.quiet);
        EXPECT_EQ(asked, c.asks ? 1 : 0);
    }
}

TEST(FramePolicy, AKeyWaitWakesForWhatWaitsToBeShownOrTheCursorsBlink) {
    const FrameClock timing(0);
    const int64_t now = timing.retrace_start(40) + 1000;
    // Something waits: the next start of retrace after the last showing.
    EXPECT_EQ(pacing::key_wait_wake({41, 0, true}, true, timing, now), timing.retrace_start(41));
    // The cursor shows 16 frames, then hides 16: wake where the next run begins.
    EXPECT_EQ(pacing::key_wait_wake({41, 0, true}, false, timing, now), timing.retrace_start(47));
    EXPECT_EQ(pacing::key_wait_wake({47, 0, true}, false, timing, now), timing.retrace_start(47));
    EXPECT_EQ(pacing::key_wait_wake({48, 0, true}, false, timing, now), timing.retrace_start(63));
    // Nothing changes by itself: input wakes the wait, or a second.
    EXPECT_EQ(pacing::key_wait_wake({41, 0, false}, false, timing, now), now + FrameClock::kSecond);
}

TEST(FramePolicy, OnlyAShownTextCursorBlinks) {
    pc::Machine m;
    m.vga.graphics = false;
    m.console.cursor_shape = _NORMALCURSOR;
    EXPECT_TRUE(pacing::cursor_blinks(m));
    m.console.cursor_shape = _SOLIDCURSOR;
    EXPECT_TRUE(pacing::cursor_blinks(m));
    m.console.cursor_shape = _NOCURSOR;
    EXPECT_FALSE(pacing::cursor_blinks(m));
    m.console.cursor_shape = _NORMALCURSOR;
    m.vga.graphics = true;
    EXPECT_FALSE(pacing::cursor_blinks(m));
}

}  // namespace
