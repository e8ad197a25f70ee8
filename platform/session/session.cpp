/*
 * Keeps one count of where the program stands, a frame number and a look within that frame, and
 * lets the recorder and the replay work at those points. take_options has to run first, because
 * start acts on the options and the parsed session it stored. start then sets the hooked flag,
 * without which before_read does nothing. Around a look, before_read hands over replayed input and
 * after_read advances the count and drops unused answers. ShellRecorder sits in front of the work
 * keeper, so the shell's saves and folder checks go through the same state.
 */
#include "session.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/machine.h"
#include "session_state.h"

namespace pc::session {

namespace detail {

State& state() {
    static State s;
    return s;
}

Stamp stamp_of(const Record& r) { return {r.frame, r.read}; }

// The range test leans on the order of Kind: a kind inserted between key and note counts as input
// without a change here.
bool is_input(Kind k) {
    return (k >= Kind::key && k <= Kind::note) || k == Kind::answer || k == Kind::changed;
}

// Only ASCII letters change, whatever the locale, so other bytes of a name compare as they are:
// "Data/Forest.VMP" becomes "data\forest.vmp".
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// Takes the oldest match and leaves the rest in order. `question` counts only for answers, whose y
// holds it; on false *out is untouched.
bool take_pending(Kind kind, int question, Record* out) {
    std::vector<Record>& pending = state().pending;
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        if (it->kind != kind || (kind == Kind::answer && it->y != question)) continue;
        *out = *it;
        pending.erase(it);
        return true;
    }
    return false;
}

// _exit skips the atexit handlers, at_exit among them, and does not flush stdio, hence the two
// flushes first.
[[noreturn]] void end_with(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

// pread takes its own offset, so the program's position in the file does not move. `max` limits
// only `bytes`, and is tested before a piece is appended; a false return can leave a partial text
// or hash behind.
bool contents(FILE* f, size_t max, std::string* bytes, Sha256* hash) {
    const int fd = fileno(f);
    if (fd < 0) return false;
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0) return false;
        if (n == 0) return true;
        at += n;
        if (hash) hash->add(buffer, static_cast<size_t>(n));
        if (bytes) {
            if (bytes->size() + static_cast<size_t>(n) > max) return false;
            bytes->append(buffer, static_cast<size_t>(n));
        }
    }
}

bool ShellRecorder::changed_on_disk() const {
    State& s = state();
    Record r;
    bool changed;
    if (s.playing && take_pending(Kind::changed, 0, &r)) {
        changed = r.value != 0;
    } else {
        // What it reads to tell is the folder's, not the program's.
        const bool was = s.writing;
        // The old value is put back rather than false, since this may be called while a write is
        // already under way.
        s.writing = true;
        changed = inner->changed_on_disk();
        s.writing = was;
    }
    // The result is recorded whether it came from the replay or the folder, so a recording made
    // during a replay holds it too.
    if (s.writer) {
        r = Record{};
        r.kind = Kind::changed;
        r.value = changed;
        r.frame = s.now.frame, r.read = s.now.read;
        s.writer->add(r);
    }
    return changed;
}

bool ShellRecorder::save() {
    State& s = state();
    // A save the shell makes on its own (the close question's "Save and leave") is recorded;
    // one that follows from a key the program tests for comes again with that key.
    if (applying || !s.program_asks) {
        // The designer's own save during a replay takes over first, so that it is written.
        if (!applying && replaying()) take_over();
        shell_did(Shell::save);
    }
    return inner->save();
}

}  // namespace detail

using namespace detail;

namespace {

// Takes the whole text or nothing: "12x", an empty text and a number past 64 bits (errno) fail,
// and *out is then left alone.
bool parse_count(const char* text, uint64_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || errno || text[0] == '-') return false;
    *out = v;
    return true;
}

void at_exit() {
    replay_at_exit();
    recording_at_exit();
}

}  // namespace

bool take_options(int* argc, char** argv, std::string* why, int* status) {
    State& s = state();
    Options& o = s.options;
    *status = kTrouble;
    if (*argc > 0 && argv[0]) {
        const char* slash = std::strrchr(argv[0], '/');
        s.program = slash ? slash + 1 : argv[0];
    }
    // The kept arguments are moved down in place; `out` never passes `i`, so nothing unread is
    // overwritten. "vornedit --replay a.vrec --game d" leaves "vornedit --game d" and a count of
    // 3.
    int out = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= *argc) {
                *why = arg + " needs " + what;
                return nullptr;
            }
            return argv[++i];
        };
        // The "--" itself is passed on too, because parse_command_line needs it to take what
        // follows as names.
        if (arg == "--") {
            while (i < *argc) argv[out++] = argv[i++];
            break;
        } else if (arg == "--no-record") {
            o.record = 0;
        } else if (arg == "--record") {
            o.record = 1;
        } else if (arg == "--force") {
            o.force = true;
        } else if (arg == "--verify") {
            o.verify = true;
        } else if (arg == "--frames") {
            o.frames = true;
        } else if (arg == "--replay") {
            const char* v = value("a session file");
            if (!v) return false;
            o.replay = v;
        } else if (arg == "--until" || arg == "--every" || arg == "--from" || arg == "--to") {
            const char* v = value("a frame number");
            uint64_t n;
            if (!v) return false;
            if (!parse_count(v, &n) || (arg == "--every" && n == 0)) {
                *why = arg + " needs a frame number, not " + v;
                return false;
            }
            (arg == "--until" ? o.until : arg == "--every" ? o.every : arg == "--from" ? o.from : o.to) = n;
        } else {
            argv[out++] = argv[i];
        }
    }
    *argc = out;
    argv[out] = nullptr;
    // UINT64_MAX is the default of `until` and so means that it was not given.
    if (o.replay.empty() && (o.until != UINT64_MAX || o.force || o.verify || o.frames)) {
        *why = "--until, --force, --verify and --frames go with --replay FILE";
        return false;
    }
    if (o.replay.empty()) return true;
    std::string bytes, problem;
    if (!files::read_file(o.replay, kMaxSessionFile, &bytes, &problem)) {
        *why = "cannot replay " + files::printable(o.replay) + ": " + problem;
        return false;
    }
    if (!parse(bytes, &s.replay, &problem)) {
        *why = "cannot replay " + files::printable(o.replay) + ": " + problem;
        return false;
    }
    return true;
}

const Options& options() { return state().options; }

std::string options_help() {
    return "  --no-record   do not record this session in the game folder's sessions folder\n"
           "  --record      record it (the headless editor records only when asked)\n"
           "  --replay FILE play a recorded session (FILE.vrec), then go on from where it ends\n"
           "  --until FRAME stop the replay at that frame and go on from there\n"
           "  --force       replay although the game's files differ from the session's\n";
}

void start(const std::string& program, bool records_by_default) {
    State& s = state();
    if (!program.empty()) s.program = program;
    s.started = s.last_flush = Clock::now();
    // The replay goes first: it may end the process over differing game files, and then no
    // recording has been started.
    if (!s.options.replay.empty()) start_replay();
    // An explicit --record or --no-record wins; the front end's default applies only to -1, and
    // not to a run for --verify or --frames.
    const bool record = s.options.record == 1 || (s.options.record == -1 && records_by_default &&
                                                  !s.options.verify && !s.options.frames);
    if (record) start_recording();
    // The second test keeps a repeated start from making the recorder its own inner keeper, which
    // would call itself without end.
    if (WorkKeeper* k = work_keeper(); k && k != &s.shell_recorder) {
        s.shell_recorder.inner = k;
        set_work_keeper(&s.shell_recorder);
    }
    // Worked out only now, after both the replay and the recording have had their chance to begin.
    s.hooked = s.playing || recording();
    set_answer_hook(record_answer);
    static bool registered = false;
    if (s.hooked && !registered) {
        registered = true;
        std::atexit(at_exit);
    }
}

void before_read() {
    State& s = state();
    if (!s.hooked) return;
    if (s.playing) give_due_input();
    if (recording()) {
        const bool present = machine().mouse.present;
        if (present != s.last_present) {
            s.last_present = present;
            Record r;
            r.kind = Kind::mouse_present;
            r.value = present;
            add(r);
        }
        // The clock is read once in 512 looks to keep a look cheap, so a flush comes at the first
        // such check after kFlushEvery has passed.
        if (++s.reads_since_clock >= 512) {
            s.reads_since_clock = 0;
            if (Clock::now() - s.last_flush >= kFlushEvery) flush();
        }
    }
}

void after_read() {
    State& s = state();
    ++s.now.read;
    // A replayed answer belongs to one look; left here, it could be taken for a question asked at
    // a later one.
    if (!s.pending.empty()) s.pending.clear();
}

void program_asks(bool asks) { state().program_asks = asks; }

void frame_start() {
    State& s = state();
    before_read();
    // The picture of a frame is what the program drew in it, as the next retrace shows it.
    if (s.options.frames && s.playing) send_picture();
    // Moves on only after the due input and the picture, which still belong to the old frame: a
    // stamp of frame 7, look 3 becomes frame 8, look 0.
    ++s.now.frame;
    s.now.read = 0;
    s.pending.clear();
}

void writing(bool under_way) { state().writing = under_way; }

uint64_t frame() { return state().now.frame; }

uint64_t replay_length() { return state().replay.frames(); }

}  // namespace pc::session
