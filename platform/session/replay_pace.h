// The pace of a replay in a window: its own (70 frames a second) times a speed, or as fast as
// the frames draw; paused, a frame at a time. The window's keys during a replay come here.
#pragma once

#include <cstdint>
#include <string>

namespace pc::session {

class ReplayPace {
public:
    // A key code as the keyboard buffer would take it: Space pauses and goes on, '.' plays one
    // frame (and pauses), '+' and '-' change the speed, Enter takes over.
    void key(int code, int64_t now_ns);
    // Whether the next frame of the replay is due at `now_ns`; counts it when it is.
    bool due(int64_t now_ns);
    // How long until it is due, in nanoseconds (0: now; paused: a while).
    int64_t wait_ns(int64_t now_ns) const;
    bool paused() const { return paused_; }
    // "x2", "x1/4", "as fast as it draws".
    std::string speed_text() const;
    // The window's title during a replay, ending in the program's own.
    std::string title(uint64_t frame, uint64_t length) const;

private:
    void restart(int64_t now_ns);
    double speed() const;
    bool paused_ = false, step_ = false;
    int speed_index_ = 2;  // kSpeeds[2] = 1
    int64_t since_ns_ = -1;
    uint64_t frames_since_ = 0;
};

ReplayPace& replay_pace();

}  // namespace pc::session
