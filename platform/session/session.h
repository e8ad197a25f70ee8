// Sessions on record: the machine's input as the program takes it, frame by frame, with the
// files the program read and wrote, kept in sessions/ of the game folder; and the replay of
// such a session, after which the designer (or the rest of a script) takes over.
//
// The machine calls the hooks below where input comes in (keys into the keyboard buffer, the
// mouse), where the program looks at its input (a key test or read, a mouse request, the start
// of a frame), and around the program's files. Each input is stamped with how many looks came
// before it, so a replay hands it over just before the same look: the program sees exactly
// what it saw, whichever front end recorded it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "format.h"
#include "platform/questions.h"

namespace pc::session {

// What the command line asked of sessions, taken out of it by take_options.
struct Options {
    int record = -1;              // --record 1, --no-record 0, else the front end's default
    std::string replay;           // --replay FILE
    uint64_t until = UINT64_MAX;  // --until FRAME
    bool force = false;           // --force: replay although game files differ
    bool verify = false;          // --verify: end at the replay's end, 0 in sync, 1 not
    bool frames = false;          // --frames: the replay's pictures on standard output
    uint64_t every = 1, from = 0, to = UINT64_MAX;
};

// Removes the session options from argv (adjusting *argc) and reads a session to replay now,
// before the shell enters the game folder. False with why for a line that cannot be used
// (*status 2) or a session that cannot be played (*status 2).
bool take_options(int* argc, char** argv, std::string* why, int* status);
const Options& options();
std::string options_help();

// In the game folder, before the program starts: checks a replay's game files (ending the
// process, status 1, when one differs and --force was not given) and starts recording unless
// it is off (`records_by_default` is the front end's default).
void start(const std::string& program, bool records_by_default);

// ---- the machine's hooks ----
void key_in(int code);
void mouse_moved(int x, int y);
void mouse_pressed(int bits);
void mouse_released(int bits);
// The shell did something to the level (recorded as what it did, replayed so).
void shell_did(Shell action);
// The shell's answer to a question, for whoever reads the session.
void note_shell(std::string_view action);

// Around each look of the program at its input.
void before_read();
void after_read();
// Around what the shell does on a key the program tests for (a question on Esc or S).
void program_asks(bool asks);
// In a replay: the answer the session gave to this question at this point, when it has one.
bool replayed_answer(Question question, Answer* answer);
bool answer_pending(Question question);
// At each start of retrace the program sees, before the keeper's frame.
void frame_start();

// ---- the program's files (platform/session/session_files.cpp) ----
// Whether the replay gives this open for reading, and the file it gives.
bool replay_open(const char* name, FILE** file);
void opened(const char* name, const char* mode, FILE* file);
bool replay_existing(const char* name, bool* found, char* out, size_t size);
void existing(const char* name, bool found, const char* out);
bool replay_write(const char* name, const std::string& bytes, int* written);
void wrote(const char* name, const std::string& bytes, int written);
// While a write is under way: the files read for it are not the program's.
void writing(bool under_way);

// ---- the replay ----
// Whether the recorded session still gives the input (and the designer has not taken over).
bool replaying();
// The program waits for input the replay does not give: the replay ends there.
void replay_stalled();
// Before a frame's start: a replay that has given all it has ends there, so that whatever
// comes next (the rest of a script) comes before that frame as it came in the session.
void replay_check_end();
// The designer takes over now.
void take_over();
uint64_t frame();          // frames the program saw in this run
uint64_t replay_length();  // the recorded session's frames
// The recording's file name in sessions/, empty when not recording.
std::string recording_name();
// Writes what is recorded so far (also done now and then, and at the end).
void flush();

}  // namespace pc::session
