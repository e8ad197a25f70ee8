// The retrace pacer on a fake clock: a retrace wait sleeps once a frame and returns at the
// start of retrace, each frame's start of retrace is marked once, and a wait for the end of a
// blank answered early still lets the program find the retrace begun in that frame.
#include "platform/pacing/retrace_pacer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/pacing/frame_policy.h"

namespace {

using pacing::FrameClock;
using pacing::RetracePacer;

class FakeClock : public pacing::Clock {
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
    bool quiet() override { return false; }
    void wait_for_input(int64_t) override { ADD_FAILURE() << "a wait for input while busy"; }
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

// A program whose picture depends only on input, run as the window runs it: input that
// arrived by a start of retrace is taken there, and quiet begins as the frame policy says
// (nothing changed or came in for 70 frames). Each input moves a counter the program shows; while `scrolling`
// is set (as with the pointer at the view's edge) the picture also changes every frame by itself.
struct Program : RetracePacer::Frames {
    struct Input {
        int64_t at;
        int delta;
        bool scroll;
    };

    FakeClock& clock;
    std::vector<Input> inputs;  // by time
    bool quiet_allowed;
    size_t taken = 0;
    uint64_t frame = 0, busy_frame = 0;
    int counter = 0, shown = -1, scroll = 0;
    bool scrolling = false;
    int waits = 0, frames_run = 0;
    std::vector<std::pair<uint64_t, int>> pictures;  // each change of the picture: frame, what

    Program(FakeClock& c, std::vector<Input> in, bool quiet)
        : clock(c), inputs(std::move(in)), quiet_allowed(quiet) {}

    int picture() const { return counter * 1000 + scroll; }

    void before_sleep() override {}
    void at_retrace(uint64_t retraces) override {
        frame = retraces;
        for (; taken < inputs.size() && inputs[taken].at <= clock.t; ++taken) {
            counter += inputs[taken].delta;
            scrolling = inputs[taken].scroll;
            busy_frame = frame;
        }
    }
    bool quiet() override {
        return quiet_allowed && pacing::quiet({frame, busy_frame, false}, [this] { return scrolling; });
    }
    void wait_for_input(int64_t until) override {
        ++waits;
        int64_t next = taken < inputs.size() ? inputs[taken].at : until;
        clock.t = std::max(clock.t, std::min(next, until) + 30'000);  // waking takes a moment
    }

    // The editor's loop: wait for the retrace, then draw; a changed picture is shown.
    void run_until(int64_t end) {
        RetracePacer pacer(clock, *this);
        Port port{pacer};
        while (clock.t < end) {
            port.wait_retrace();
            ++frames_run;
            if (scrolling) ++scroll;
            if (picture() != shown) {
                shown = picture();
                pictures.emplace_back(frame, shown);
                busy_frame = frame;
            }
            clock.t += 2 * kMs;  // the frame's work
        }
    }
};

TEST(RetracePacer, QuietWaitsShowTheSameFramesForTheSameInput) {
    std::mt19937 rng(1402);
    for (int round = 0; round < 20; ++round) {
        // Input at random moments: bursts a few frames apart, pauses of up to three seconds,
        // and stretches of scrolling.
        std::vector<Program::Input> inputs;
        int64_t t = 50 * kMs;
        for (int i = 0; i < 40; ++i) {
            t += std::uniform_int_distribution<int64_t>(0, 9)(rng) < 3
                     ? std::uniform_int_distribution<int64_t>(1, 40 * kMs)(rng)
                     : std::uniform_int_distribution<int64_t>(0, 3 * FrameClock::kSecond)(rng);
            inputs.push_back({t, 1 + i, std::uniform_int_distribution<int>(0, 7)(rng) == 0});
        }
        const int64_t end = t + 2 * FrameClock::kSecond;
        FakeClock busy_clock, quiet_clock;
        Program busy(busy_clock, inputs, false), quiet(quiet_clock, inputs, true);
        busy.run_until(end);
        quiet.run_until(end);
        ASSERT_EQ(busy.taken, inputs.size());
        EXPECT_EQ(quiet.pictures, busy.pictures) << "round " << round;
        EXPECT_GT(quiet.waits, 0) << "round " << round;
        EXPECT_EQ(busy.waits, 0);
        // Quiet, the program runs fewer frames.
        EXPECT_LT(quiet.frames_run, busy.frames_run) << "round " << round;
    }
}

}  // namespace
