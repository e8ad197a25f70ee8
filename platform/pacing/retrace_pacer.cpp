#include "retrace_pacer.h"

#include <algorithm>

namespace pacing {

bool RetracePacer::retrace_now() {
    const int64_t now = clock_.now();
    if (retrace_promised_in_) {
        const uint64_t promised = *retrace_promised_in_;
        retrace_promised_in_.reset();
        if (timing_.retraces_by(now) == promised) return true;
    }
    return timing_.retrace_at(now);
}

// Whether the program waits for the end of the blank it saw or for the next blank, what it
// goes on to need is the next start of retrace: it sleeps there once. A wait for the end is
// answered there with 0, the bit as it was the moment before, and the program's next read in
// that frame finds the retrace begun, however long showing the frame took. So a retrace wait
// wakes the process once a frame, not twice, and returns at the same moment.
bool RetracePacer::next_transition(bool previous) {
    int64_t now = clock_.now();
    if (previous) {
        if (!timing_.retrace_at(now)) return false;  // that blank has already ended
        frames_.before_sleep();
        sleep_to_retrace(now);
    } else {
        if (!timing_.retrace_at(now)) {
            frames_.before_sleep();
            sleep_to_retrace(now);
            now = clock_.now();
        }
        while (!timing_.retrace_at(now)) {
            clock_.sleep_until(timing_.next_transition_after(now));
            now = clock_.now();
        }
    }
    const uint64_t retraces = timing_.retraces_by(clock_.now());
    frames_.at_retrace(retraces);
    if (previous) retrace_promised_in_ = retraces;
    return !previous;
}

// To the first start of retrace after `now`, or, when quiet, after input arrives.
void RetracePacer::sleep_to_retrace(int64_t now) {
    if (frames_.quiet()) {
        frames_.wait_for_input(now + kLongestQuietWait);
        now = std::max(now, clock_.now());
    }
    clock_.sleep_until(timing_.next_retrace_start_after(now));
}

}  // namespace pacing
