// The VGA's 70 Hz frame timing: the blank at each frame's end, exact over years.
#include "platform/pacing/frame_clock.h"

#include <gtest/gtest.h>

using pacing::FrameClock;

TEST(FrameClock, SeventyFramesASecondWithTheBlankAtEachFramesEnd) {
    const FrameClock clock(0);
    // Integer division drops the fraction of a 70th of a second, so the checks built on this value
    // keep well away from the exact edges.
    const int64_t period = FrameClock::kSecond / 70;
    EXPECT_FALSE(clock.retrace_at(0));
    EXPECT_FALSE(clock.retrace_at(period - FrameClock::kBlank - 1000));
    EXPECT_TRUE(clock.retrace_at(period - FrameClock::kBlank / 2));
    int64_t start = clock.next_transition_after(0);
    EXPECT_TRUE(clock.retrace_at(start));
    EXPECT_FALSE(clock.retrace_at(start - 1));
    // From inside the blank the next transition is its end, and that instant already reads as
    // outside: the start belongs to the blank, the end does not.
    int64_t end = clock.next_transition_after(start);
    EXPECT_FALSE(clock.retrace_at(end));
    EXPECT_NEAR(double(end - start), double(FrameClock::kBlank), 1000.0);
    // Frame 69's blank ends at the full second and frame 70's has not begun half a period later,
    // so 70 have started.
    EXPECT_EQ(clock.retraces_by(FrameClock::kSecond + period / 2), 70u);
}

TEST(FrameClock, TheNextStartOfRetraceLiesPastTheBlankInProgress) {
    const FrameClock clock(0);
    const int64_t first = clock.retrace_start(0), second = clock.retrace_start(1);
    EXPECT_EQ(clock.next_retrace_start_after(0), first);
    // The search is strictly after its argument: one tick before the start still finds it, the
    // start itself does not.
    EXPECT_EQ(clock.next_retrace_start_after(first - 1), first);
    EXPECT_EQ(clock.next_retrace_start_after(first), second);  // within the blank: the next frame's
    EXPECT_EQ(clock.next_retrace_start_after(first + FrameClock::kBlank / 2), second);
    EXPECT_EQ(clock.next_retrace_start_after(clock.next_transition_after(first)), second);
}

TEST(FrameClock, FramesStayExactAfterYearsOfUptime) {
    const FrameClock clock(1'000);
    for (uint64_t k : {0ull, 1ull, 6ull, 69ull, 70ull, 1'000'003ull, 44'150'400'000ull /* 20 years */}) {
        SCOPED_TRACE(k);
        // For the 20-year frame the product is about 4.4e19, beyond 64 bits, hence the wider type.
        const __int128 ns = (__int128(k + 1) * FrameClock::kSecond + 69) / 70;  // ceil((k+1) / 70 s)
        const int64_t start = 1'000 + static_cast<int64_t>(ns) - FrameClock::kBlank;
        EXPECT_EQ(clock.retrace_start(k), start);
        // The count takes in a retrace starting at that very instant: frames 0 to k make k + 1.
        EXPECT_EQ(clock.retraces_by(start), k + 1);
        EXPECT_EQ(clock.retraces_by(start - 1), k);
        EXPECT_TRUE(clock.retrace_at(start));
        EXPECT_FALSE(clock.retrace_at(start - 1));
    }
}
