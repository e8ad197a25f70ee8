// The VGA's frame timing in real time: 70 frames a second, the last stretch of each frame
// being the vertical blank.
#pragma once

#include <cstdint>

namespace pacing {

class FrameClock {
public:
    static constexpr int64_t kSecond = 1'000'000'000;
    static constexpr int64_t kBlank = 1'400'000;  // ns of vertical blank at the end of a frame

    // Frame 0 starts at `origin` (ns on the monotonic clock).
    explicit FrameClock(int64_t origin) : origin_(origin) {}

    static int64_t now();                   // the monotonic clock in ns
    static void sleep_until(int64_t when);  // absolute, resumed after signals

    bool retrace_at(int64_t t) const;
    // The first moment after `t` at which the retrace bit changes.
    int64_t next_transition_after(int64_t t) const;
    // The first start of retrace after `t`.
    int64_t next_retrace_start_after(int64_t t) const { return retrace_start(retraces_by(t)); }
    // How many retraces have begun by `t`; the n-th begins at retrace_start(n - 1).
    uint64_t retraces_by(int64_t t) const;
    int64_t retrace_start(uint64_t index) const;

private:
    int64_t frame_start(uint64_t frame) const;
    uint64_t frame_at(int64_t t) const;

    int64_t origin_;
};

}  // namespace pacing
