// The retrace bit in real time and the program's waits for it. A retrace wait sleeps once a
// frame, and each frame's start of retrace is where the window takes input and shows what
// changed. While the window is quiet (nothing has changed or come in for a while) a wait
// lasts until input arrives, a second at most, and ends at the first start of retrace after
// it: the retraces in between pass as frames that would have changed nothing, and the input
// is taken in the same frame as without the long wait.
#pragma once

#include <cstdint>
#include <optional>

#include "frame_clock.h"

namespace pacing {

// The time a pacer keeps: the monotonic clock in ns, and sleeps until a moment of it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now() = 0;
    virtual void sleep_until(int64_t when) = 0;
};

class SystemClock final : public Clock {
public:
    int64_t now() override { return FrameClock::now(); }
    void sleep_until(int64_t when) override { FrameClock::sleep_until(when); }
};

class RetracePacer {
public:
    // What the window does at the pacer's moments.
    class Frames {
    public:
        virtual ~Frames() = default;
        // The program is about to sleep to the next start of retrace.
        virtual void before_sleep() = 0;
        // A wait ended in the frame after `retraces` retraces began.
        virtual void at_retrace(uint64_t retraces) = 0;
        // Whether the next sleep may last until input arrives.
        virtual bool quiet() = 0;
        // Block until input may be waiting, or until `until` at the latest.
        virtual void wait_for_input(int64_t until) = 0;
    };

    static constexpr int64_t kLongestQuietWait = FrameClock::kSecond;

    // Frame 0 begins now.
    RetracePacer(Clock& clock, Frames& frames) : clock_(clock), frames_(frames), timing_(clock.now()) {}

    // The retrace bit now, without waiting.
    bool retrace_now();
    // Sleep until the bit reads otherwise than `previous`, and return that reading; see
    // pc::Backend::next_retrace_transition.
    bool next_transition(bool previous);

    int64_t now() { return clock_.now(); }
    uint64_t retraces_now() { return timing_.retraces_by(clock_.now()); }
    const FrameClock& timing() const { return timing_; }

private:
    void sleep_to_retrace(int64_t now);

    Clock& clock_;
    Frames& frames_;
    FrameClock timing_;
    // After a wait for the end of a blank answered at the next start of retrace: the frame
    // (by retraces begun) whose next status read finds the retrace begun.
    std::optional<uint64_t> retrace_promised_in_;
};

}  // namespace pacing
