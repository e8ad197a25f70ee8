/*
 * Sets the pace of a replay: keys pause it, step it or change its speed, and due() says whether
 * the next frame may go ahead. Each frame's moment is worked out from one starting time and the
 * count of frames since, so rounding errors do not add up. The caller must pass times from one and
 * the same clock.
 */
#include "replay_pace.h"

#include <cmath>

#include "platform/machine.h"
#include "platform/work_keeper.h"
#include "session.h"

namespace pc::session {

namespace {

// The last stands for as fast as the frames draw.
constexpr double kSpeeds[] = {0.25, 0.5, 1, 2, 4, 8, 16, 32, 0};
constexpr int kFastest = sizeof kSpeeds / sizeof kSpeeds[0] - 1;
constexpr int64_t kSecond = 1'000'000'000;

}  // namespace

void ReplayPace::restart(int64_t now_ns) {
    since_ns_ = now_ns;
    frames_since_ = 0;
}

double ReplayPace::speed() const { return kSpeeds[speed_index_]; }

void ReplayPace::key(int code, int64_t now_ns) {
    switch (code) {
        case ' ': paused_ = !paused_; break;
        case '.':
            paused_ = true;
            step_ = true;
            break;
        case '+':
        case '=':
            if (speed_index_ < kFastest) ++speed_index_;
            break;
        case '-':
            if (speed_index_ > 0) --speed_index_;
            break;
        case 13: take_over(); break;
        default: return;
    }
    // Counting begins afresh, or the frames missed during a pause would all be due at once.
    restart(now_ns);
}

bool ReplayPace::due(int64_t now_ns) {
    if (since_ns_ < 0) restart(now_ns);
    // A step is used up by one call and goes ahead even while paused.
    if (step_) {
        step_ = false;
        return true;
    }
    if (paused_ || wait_ns(now_ns) > 0) return false;
    ++frames_since_;
    return true;
}

int64_t ReplayPace::wait_ns(int64_t now_ns) const {
    if (step_) return 0;
    // Nothing is due while paused; this only has the caller look again in a tenth of a second.
    if (paused_) return kSecond / 10;
    // Speed 0 means no waiting and must be caught before the division below.
    if (speed() == 0 || since_ns_ < 0) return 0;
    // After 10 frames at speed 2, the next is due 5 / kFrameRate seconds after the start.
    const int64_t at =
        since_ns_ + static_cast<int64_t>(std::llround(frames_since_ * kSecond / (kFrameRate * speed())));
    return at > now_ns ? at - now_ns : 0;
}

std::string ReplayPace::speed_text() const {
    const double s = speed();
    if (s == 0) return "as fast as it draws";
    // Slow speeds read as fractions: 0.25 gives "x1/4".
    if (s < 1) return "x1/" + std::to_string(static_cast<int>(std::lround(1 / s)));
    return "x" + std::to_string(static_cast<int>(s));
}

std::string ReplayPace::title(uint64_t frame, uint64_t length) const {
    return "Replay " + std::string(paused_ ? "paused at " : "") + "frame " + std::to_string(frame) + " of " +
           std::to_string(length) + ", " + speed_text() + " (Space, ., +, -, Enter takes over) - " +
           window_title();
}

ReplayPace& replay_pace() {
    static ReplayPace pace;
    return pace;
}

}  // namespace pc::session
