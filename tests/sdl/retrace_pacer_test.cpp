// The retrace pacer on a fake clock: a retrace wait sleeps once a frame and returns at the
// start of retrace, each frame's start of retrace is marked once, and a wait for the end of a
// blank answered early still lets the program find the retrace begun in that frame.
#include "platform/sdl/retrace_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sdl::FrameClock;
using sdl::RetracePacer;

class FakeClock : public sdl::Clock {
public:
    int64_t now() override { return t; }
    void sleep_until(int64_t when) override {
        ++sleeps;
        if (when > t) t = when;
    }
    int64_t t = 0;
    int sleeps = 0;
};

struct Recorder : RetracePacer::Frames {
    void before_sleep() override { ++prepared; }
    void at_retrace(uint64_t retraces) override { marked.push_back(retraces); }
    int prepared = 0;
    std::vector<uint64_t> marked;
};

// Status port 3DAh as the machine reads it: a read that would see the bit as the previous
// one did waits for it to change.
struct Port {
    RetracePacer& pacer;
    bool last = false, read = false;
    bool status() {
        bool bit = pacer.retrace_now();
        if (read && bit == last) bit = pacer.next_transition(bit);
        last = bit;
        read = true;
        return bit;
    }
    // The program's WaitRetrace: out of any blank in progress, then into the next.
    void wait_retrace() {
        while (status()) {
        }
        while (!status()) {
        }
    }
};

constexpr int64_t kMs = 1'000'000;

TEST(RetracePacer, ARetraceWaitSleepsOnceAFrameAndReturnsAtItsStart) {
    FakeClock clock;
    clock.t = 5 * kMs;
    Recorder frames;
    RetracePacer pacer(clock, frames);
    const FrameClock timing(5 * kMs);
    Port port{pacer};
    port.wait_retrace();  // the first wait: from the middle of frame 0
    EXPECT_EQ(clock.t, timing.retrace_start(0));
    for (int i = 1; i <= 140; ++i) {
        clock.t += i % 2 ? kMs / 2 : 3 * kMs;  // the frame's work: ends inside the blank, or after it
        const int sleeps = clock.sleeps;
        port.wait_retrace();
        ASSERT_EQ(clock.t, timing.retrace_start(static_cast<uint64_t>(i))) << "frame " << i;
        ASSERT_EQ(clock.sleeps - sleeps, 1) << "frame " << i;
    }
    ASSERT_EQ(frames.marked.size(), 141u);
    for (size_t i = 0; i < frames.marked.size(); ++i) EXPECT_EQ(frames.marked[i], i + 1);
    EXPECT_EQ(frames.prepared, 141);
}

// A wait for the end of the blank sleeps on to the next start of retrace and reads 0 there;
// the next read in that frame finds the retrace begun however late it comes, a read in a
// later frame reads the clock.
TEST(RetracePacer, AWaitForTheBlanksEndIsAnsweredAtTheNextStartOfRetrace) {
    FakeClock clock;
    Recorder frames;
    RetracePacer pacer(clock, frames);
    const FrameClock timing(0);
    clock.t = timing.retrace_start(3) + 100'000;
    ASSERT_TRUE(pacer.retrace_now());
    EXPECT_FALSE(pacer.next_transition(true));
    EXPECT_EQ(clock.t, timing.retrace_start(4));
    EXPECT_EQ(frames.marked, std::vector<uint64_t>{5});
    clock.t += FrameClock::kBlank + 2 * kMs;  // showing the frame took longer than the blank
    EXPECT_TRUE(pacer.retrace_now());
    EXPECT_FALSE(pacer.retrace_now());  // that promise is kept once

    EXPECT_FALSE(pacer.next_transition(true));  // the blank already over: no sleep
    EXPECT_EQ(clock.sleeps, 1);

    clock.t = timing.retrace_start(6) + 100'000;
    EXPECT_FALSE(pacer.next_transition(true));
    clock.t = timing.retrace_start(8) + 100'000;  // a frame lost: the promise lapsed
    clock.t += FrameClock::kBlank;
    EXPECT_FALSE(pacer.retrace_now());
}

TEST(RetracePacer, AWaitForTheBlankSleepsToItsStart) {
    FakeClock clock;
    Recorder frames;
    RetracePacer pacer(clock, frames);
    const FrameClock timing(0);
    clock.t = timing.retrace_start(9) - 4 * kMs;
    EXPECT_TRUE(pacer.next_transition(false));
    EXPECT_EQ(clock.t, timing.retrace_start(9));
    EXPECT_EQ(frames.prepared, 1);
    EXPECT_EQ(frames.marked, std::vector<uint64_t>{10});
    EXPECT_EQ(pacer.retraces_now(), 10u);
}

}  // namespace
