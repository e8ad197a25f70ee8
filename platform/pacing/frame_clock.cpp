/*
 * Converts between moments of the monotonic clock and frame numbers, counted from the origin.
 * Frames are found with integer arithmetic alone, and each retrace is placed kBlank before the
 * start of the next frame, so the queries about retraces all rest on the same two conversions.
 */
#include "frame_clock.h"

#include <cerrno>
#include <ctime>

#include "platform/machine.h"

namespace pacing {

namespace {

// 70 frames a second: frame k starts at ceil(k * 10^8 / 7) ns. Unsigned 64-bit products
// stay exact for 80 years of uptime, and the divisions by constants need no division.
constexpr uint64_t kFramesPer = 7;                 // frames ...
constexpr uint64_t kNanosecondsPer = 100'000'000;  // ... per this many ns
static_assert(kNanosecondsPer * static_cast<uint64_t>(pc::kFrameRate) == kFramesPer * FrameClock::kSecond,
              "the frame rate");

}  // namespace

int64_t FrameClock::now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kSecond + ts.tv_nsec;
}

void FrameClock::sleep_until(int64_t when) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(when / kSecond);
    ts.tv_nsec = static_cast<long>(when % kSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// Adding kFramesPer - 1 rounds up: frame 1 starts 14285715 ns after the origin, not 14285714.
int64_t FrameClock::frame_start(uint64_t frame) const {
    return origin_ + static_cast<int64_t>((frame * kNanosecondsPer + kFramesPer - 1) / kFramesPer);
}

// Rounding down here matches the rounding up in frame_start: 14285715 * 7 / 10^8 gives 1, while
// one nanosecond earlier gives 0.
uint64_t FrameClock::frame_at(int64_t t) const {
    if (t <= origin_) return 0;
    return static_cast<uint64_t>(t - origin_) * kFramesPer / kNanosecondsPer;
}

bool FrameClock::retrace_at(int64_t t) const {
    if (t < origin_) return false;
    return t >= frame_start(frame_at(t) + 1) - kBlank;
}

// Strictly after `t`: at the very start of a blank the answer is that blank's end.
int64_t FrameClock::next_transition_after(int64_t t) const {
    if (t < origin_) return retrace_start(0);
    uint64_t k = frame_at(t);
    int64_t blank = frame_start(k + 1) - kBlank;
    return t < blank ? blank : frame_start(k + 1);
}

uint64_t FrameClock::retraces_by(int64_t t) const {
    if (t < origin_) return 0;
    uint64_t k = frame_at(t);
    return t >= frame_start(k + 1) - kBlank ? k + 1 : k;
}

int64_t FrameClock::retrace_start(uint64_t index) const { return frame_start(index + 1) - kBlank; }

}  // namespace pacing
