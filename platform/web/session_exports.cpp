// What the page's sessions (sessions.js) ask of the recorder and of a replay.
#include <emscripten.h>

#include <string>

#include "platform/session/session.h"

extern "C" {

// Writes what is recorded so far into sessions/ (the page is being hidden or left).
EMSCRIPTEN_KEEPALIVE void web_session_flush() { pc::session::flush(); }

// The name of the session being recorded in sessions/, empty when none is.
EMSCRIPTEN_KEEPALIVE const char* web_session_name() {
    static std::string name;
    name = pc::session::recording_name();
    return name.c_str();
}

// Whether a replay still gives the input; the frame the program is at, and the replay's length.
EMSCRIPTEN_KEEPALIVE int web_replaying() { return pc::session::replaying() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double web_session_frame() { return static_cast<double>(pc::session::frame()); }
EMSCRIPTEN_KEEPALIVE double web_replay_length() { return static_cast<double>(pc::session::replay_length()); }

}  // extern "C"
