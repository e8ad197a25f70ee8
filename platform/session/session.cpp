#include "session.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "platform/careful_files.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/work_keeper.h"
#include "session_files.h"

namespace pc::session {

namespace {

constexpr const char* kFolder = "sessions";
constexpr const char* kSuffix = ".vrec";
constexpr size_t kKeep = 20;
constexpr uint64_t kKeepBytes = uint64_t{100} << 20;
// Recording stops short of what a replay reads, so every session recorded can be played.
constexpr size_t kRecordLimit = kMaxSessionFile - (size_t{1} << 20);
constexpr auto kFlushEvery = std::chrono::seconds(30);
constexpr int kOutOfSync = 1;
constexpr int kTrouble = 2;

using Clock = std::chrono::steady_clock;

void record_answer(Question question, const std::string& about, Answer answer);

bool is_input(Kind k) {
    return (k >= Kind::key && k <= Kind::note) || k == Kind::answer || k == Kind::changed;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// Stamps compare by frame, then by the look within it.
struct Stamp {
    uint64_t frame = 0, read = 0;
    bool operator<(const Stamp& o) const { return frame != o.frame ? frame < o.frame : read < o.read; }
    bool operator==(const Stamp& o) const = default;
};

// Records the shell's own actions on the level as they pass to the keeper.
class ShellRecorder final : public WorkKeeper {
public:
    WorkKeeper* inner = nullptr;
    void video_mode(bool graphics) override { inner->video_mode(graphics); }
    void frame() override { inner->frame(); }
    void idle() override { inner->idle(); }
    void undo() override {
        shell_did(Shell::undo);
        inner->undo();
    }
    void redo() override {
        shell_did(Shell::redo);
        inner->redo();
    }
    bool editing() const override { return inner->editing(); }
    bool unsaved() const override { return inner->unsaved(); }
    bool leaving_asks() const override { return inner->leaving_asks(); }
    // What the folder says is input: a replay gives what it said then.
    bool changed_on_disk() const override;
    std::string level_name() const override { return inner->level_name(); }
    std::vector<uint8_t> level_bytes() const override { return inner->level_bytes(); }
    bool postcard(const Image& screen, std::string* name, std::vector<uint8_t>* png,
                  std::string* why) const override {
        return inner->postcard(screen, name, png, why);
    }
    uint32_t title_generation() const override { return inner->title_generation(); }
    bool save() override;
    bool applying = false;  // the replay is doing what the session did
    void keep_recovery() override { inner->keep_recovery(); }
    std::string whole_level_problem(const std::string& bytes) const override {
        return inner->whole_level_problem(bytes);
    }
    void before_write(const char* name) override { inner->before_write(name); }
    void after_write(const char* name, bool ok) override { inner->after_write(name, ok); }
};

struct State {
    Options options;
    std::string program = "vornedit";
    bool hooked = false;  // recording or replaying: the hooks have work
    Stamp now;

    // The recording.
    std::optional<Writer> writer;
    files::Folder folder;
    std::string file_name;
    size_t flushed_size = 0;
    Clock::time_point started, last_flush;
    uint32_t reads_since_clock = 0;
    bool last_present = true;
    bool writing = false;

    // The replay.
    Session replay;
    bool playing = false;
    std::vector<size_t> inputs, file_ops;
    size_t next_input = 0, next_file = 0;
    Stamp end;
    bool out_of_sync = false;
    uint64_t saves_checked = 0;
    // The levels as the replay left them (read or saved), which the designer who takes over
    // sees in place of the folder's until they save them.
    std::map<std::string, std::string> replayed_files;

    // While the shell acts on what the program does (a key it tests for): its saves then
    // follow from the program's input, not the designer's.
    bool program_asks = false;
    // Answers and looks at the folder the replay gave for this look of the program.
    std::vector<Record> pending;

    // The pictures a replay sends out (--frames).
    std::vector<uint8_t> last_picture;

    ShellRecorder shell_recorder;
};

State& state() {
    static State s;
    return s;
}

Stamp stamp_of(const Record& r) { return {r.frame, r.read}; }

// The first pending record of `kind` (and `question`), taken; null for none.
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

bool ShellRecorder::changed_on_disk() const {
    State& s = state();
    Record r;
    bool changed;
    if (s.playing && take_pending(Kind::changed, 0, &r)) {
        changed = r.value != 0;
    } else {
        // What it reads to tell is the folder's, not the program's.
        const bool was = s.writing;
        s.writing = true;
        changed = inner->changed_on_disk();
        s.writing = was;
    }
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

bool recording() { return state().writer.has_value(); }

// A session too long for a replay to read ends here, kept as it is.
void check_limit() {
    State& s = state();
    if (s.writer->size() <= kRecordLimit) return;
    std::fprintf(stderr, "%s: the session is too long to record further; it is kept up to here in %s\n",
                 s.program.c_str(), files::printable(s.folder.path_of(s.file_name)).c_str());
    Record e;
    e.kind = Kind::end;
    e.frame = s.now.frame, e.read = s.now.read;
    s.writer->add(e);
    std::string why;
    s.folder.write(s.file_name, s.writer->bytes(true), &why, files::Flush::disk);
    s.writer.reset();
    s.hooked = s.playing;
}

void add(Record r) {
    State& s = state();
    r.frame = s.now.frame;
    r.read = s.now.read;
    s.writer->add(r);
    check_limit();
}

uint64_t wall_ms() {
    State& s = state();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.started).count());
}

// Old sessions beyond the last kKeep (counting the new one) and beyond kKeepBytes go.
void prune(const files::Folder& folder, const std::string& keep) {
    std::vector<files::Entry> sessions;
    for (files::Entry& e : folder.files()) {
        const std::string& n = e.name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, kSuffix) == 0 && n != keep) sessions.push_back(e);
    }
    std::sort(sessions.begin(), sessions.end(), [](const files::Entry& a, const files::Entry& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    uint64_t total = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        total += sessions[i].size;
        if (i + 1 >= kKeep || total > kKeepBytes) {
            std::string why;
            folder.remove(sessions[i].name, &why);
        }
    }
}

void start_recording() {
    State& s = state();
    std::string why;
    files::Folder game = files::Folder::open(".", &why);
    if (game.valid()) s.folder = game.own(kFolder, &why);
    if (!s.folder.valid()) {
        std::fprintf(stderr, "%s: not recording this session: %s\n", s.program.c_str(),
                     files::printable(why).c_str());
        return;
    }
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    files::Entry entry;
    std::string name = std::string(stamp) + kSuffix;
    for (int n = 2; s.folder.stat_file(name, &entry); ++n)
        name = std::string(stamp) + "-" + std::to_string(n) + kSuffix;
    s.file_name = name;
    Header h;
    h.program_version = VORN_VERSION;
    h.started = static_cast<uint64_t>(t);
    s.writer.emplace(h);
    s.last_present = machine().mouse.present;
    prune(s.folder, name);
    flush();
}

[[noreturn]] void end_with(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void say_out_of_sync(const std::string& what) {
    State& s = state();
    if (s.out_of_sync) return;
    s.out_of_sync = true;
    std::fprintf(stderr, "%s: out of sync at frame %llu: %s\n", s.program.c_str(),
                 static_cast<unsigned long long>(s.now.frame), files::printable(what).c_str());
    if (s.options.verify) end_with(kOutOfSync);
    take_over();
}

// The replay reached its end (or stopped): for --verify and --frames that ends the process.
void finished() {
    State& s = state();
    if (!s.options.verify && !s.options.frames) return;
    if (s.options.verify) {
        for (size_t i = s.next_file; i < s.file_ops.size(); ++i) {
            const Record& r = s.replay.records[s.file_ops[i]];
            if (r.kind != Kind::save || s.out_of_sync) continue;
            std::fprintf(stderr,
                         "%s: out of sync at frame %llu: the session saved %s there; the replay did not\n",
                         s.program.c_str(), static_cast<unsigned long long>(r.frame), r.name.c_str());
            end_with(kOutOfSync);
        }
        std::fprintf(stderr, "%s: in sync: %llu frames, %llu saves as recorded\n", s.program.c_str(),
                     static_cast<unsigned long long>(s.now.frame),
                     static_cast<unsigned long long>(s.saves_checked));
    }
    end_with(s.out_of_sync ? kOutOfSync : 0);
}

void apply(const Record& r) {
    Machine& m = machine();
    switch (r.kind) {
        case Kind::key: m.keyboard.push(r.value); break;
        case Kind::move: m.mouse.move(r.value, r.y); break;
        case Kind::press: m.mouse.press(static_cast<uint16_t>(r.value)); break;
        case Kind::release: m.mouse.release(static_cast<uint16_t>(r.value)); break;
        case Kind::mouse_present: m.mouse.present = r.value != 0; break;
        case Kind::shell:
            if (WorkKeeper* k = work_keeper()) {
                state().shell_recorder.applying = true;
                if (r.value == int(Shell::undo)) k->undo();
                else if (r.value == int(Shell::redo)) k->redo();
                // As "Save and leave" saves: over a level changed on disk only when told to.
                else if (!k->changed_on_disk() || may_save_over_changed()) k->save();
                state().shell_recorder.applying = false;
            }
            break;
        case Kind::note:
            if (recording()) note_shell(r.name);
            break;
        // A recovery copy's answer was acted on before the session's levels were read.
        case Kind::answer:
            if (r.y != static_cast<int>(Question::recovery_copy)) state().pending.push_back(r);
            break;
        case Kind::changed: state().pending.push_back(r); break;
        default: break;
    }
}

// Whether the replay has given all it has (or reached --until) at this point of the input.
bool at_end() {
    const State& s = state();
    return s.now.frame >= s.options.until || (s.next_input == s.inputs.size() && !(s.now < s.end));
}

void give_due_input() {
    State& s = state();
    if (s.now.frame >= s.options.until) {
        take_over();
        return;
    }
    while (s.playing && s.next_input < s.inputs.size()) {
        const Record& r = s.replay.records[s.inputs[s.next_input]];
        if (s.now < stamp_of(r)) break;
        if (stamp_of(r) < s.now) {
            say_out_of_sync("input recorded at frame " + std::to_string(r.frame) +
                            " came where the program did not look for it");
            return;
        }
        ++s.next_input;
        apply(r);
    }
    if (s.playing && at_end()) take_over();
}

// The next file operation of the replay, when it is of `kind` and `name`; otherwise the
// replay is out of sync.
const Record* next_file_op(Kind kind, const char* name) {
    State& s = state();
    if (s.next_file < s.file_ops.size()) {
        const Record& r = s.replay.records[s.file_ops[s.next_file]];
        if (r.kind == kind && strcasecmp(lower(r.name).c_str(), lower(name).c_str()) == 0) {
            ++s.next_file;
            return &r;
        }
        say_out_of_sync(std::string("the program used ") + name + " where the session " +
                        (r.kind == Kind::save ? "saved " : "read ") + r.name);
    } else {
        say_out_of_sync(std::string("the program used ") + name + ", which the session never did");
    }
    return nullptr;
}

// A file of these bytes, opened for reading.
FILE* file_of(const std::string& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

// The whole of an open file by its descriptor, leaving its position as it was.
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

void check_game_files() {
    State& s = state();
    std::map<std::string, const Record*> seen;
    for (const Record& r : s.replay.records)
        if (r.kind == Kind::game_file) seen.emplace(lower(r.name), &r);
    dos_keep_names_inside(true);
    bool differs = false;
    for (const auto& [key, r] : seen) {
        FILE* f = dos_fopen_folder(r->name.c_str(), "rb");
        std::string why;
        if (!f && r->value) why = std::string("missing here (") + dos_file_problem() + ")";
        else if (f && !r->value) why = "here, but the session found none";
        else if (f) {
            Sha256 h;
            if (!contents(f, 0, nullptr, &h)) why = "cannot be read here";
            else if (h.finish() != r->hash) why = "differs from the one the session was recorded with";
        }
        if (f) std::fclose(f);
        if (why.empty()) continue;
        // The names a session holds are checked printable when it is read.
        differs = true;
        std::fprintf(stderr, "%s: the game file %s %s\n", s.program.c_str(), r->name.c_str(), why.c_str());
    }
    dos_keep_names_inside(false);
    if (differs && !s.options.force) {
        std::fprintf(stderr,
                     "%s: not replaying a session recorded with other game files (--force replays it)\n",
                     s.program.c_str());
        end_with(kOutOfSync);
    }
}

void start_replay() {
    State& s = state();
    const std::vector<Record>& rs = s.replay.records;
    for (size_t i = 0; i < rs.size(); ++i) {
        if (is_input(rs[i].kind)) s.inputs.push_back(i);
        else if (rs[i].kind != Kind::end) s.file_ops.push_back(i);
    }
    if (!rs.empty()) s.end = stamp_of(rs.back());
    if (s.replay.header.program_version != VORN_VERSION)
        std::fprintf(stderr, "%s: the session was recorded by version %s, this is %s\n", s.program.c_str(),
                     files::printable(s.replay.header.program_version).c_str(), VORN_VERSION);
    check_game_files();
    s.playing = true;
}

void at_exit() {
    State& s = state();
    if (s.playing && (s.options.verify || s.options.frames)) {
        // The program ended before the session did: only a verification has more to say.
        s.playing = false;
        if (s.options.verify) {
            for (size_t i = s.next_file; i < s.file_ops.size(); ++i)
                if (s.replay.records[s.file_ops[i]].kind == Kind::save) {
                    std::fprintf(stderr,
                                 "%s: out of sync at frame %llu: the program ended before the session did\n",
                                 s.program.c_str(), static_cast<unsigned long long>(s.now.frame));
                    end_with(kOutOfSync);
                }
            std::fprintf(stderr, "%s: in sync: %llu frames, %llu saves as recorded\n", s.program.c_str(),
                         static_cast<unsigned long long>(s.now.frame),
                         static_cast<unsigned long long>(s.saves_checked));
        }
    }
    if (!recording()) return;
    Record e;
    e.kind = Kind::end;
    e.wall_ms = wall_ms();
    add(e);
    if (!recording()) return;
    std::string why;
    if (!s.folder.write(s.file_name, s.writer->bytes(true), &why, files::Flush::disk))
        std::fprintf(stderr, "%s: the session is not kept: %s\n", s.program.c_str(),
                     files::printable(why).c_str());
    s.writer.reset();
}

// The pictures of a replay for a time-lapse: at each frame chosen whose picture differs from
// the last one sent, "VFRM", the frame (8 bytes, little-endian), the DAC (768 6-bit
// components) and display memory (64,000 bytes).
void send_picture() {
    State& s = state();
    const Options& o = s.options;
    const Vga& vga = machine().vga;
    if (!vga.graphics || s.now.frame < o.from || s.now.frame > o.to || s.now.frame % o.every != 0) return;
    std::vector<uint8_t> picture(768 + vga.memory.size());
    std::memcpy(picture.data(), vga.dac, 768);
    std::memcpy(picture.data() + 768, vga.memory.data(), vga.memory.size());
    if (picture == s.last_picture) return;
    s.last_picture.swap(picture);
    uint8_t head[12] = {'V', 'F', 'R', 'M'};
    for (int i = 0; i < 8; ++i) head[4 + i] = static_cast<uint8_t>(s.now.frame >> (8 * i));
    std::fwrite(head, 1, sizeof head, stdout);
    std::fwrite(s.last_picture.data(), 1, s.last_picture.size(), stdout);
}

bool parse_count(const char* text, uint64_t* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || errno || text[0] == '-') return false;
    *out = v;
    return true;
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
    if (!s.options.replay.empty()) start_replay();
    const bool record = s.options.record == 1 || (s.options.record == -1 && records_by_default &&
                                                  !s.options.verify && !s.options.frames);
    if (record) start_recording();
    if (WorkKeeper* k = work_keeper(); k && k != &s.shell_recorder) {
        s.shell_recorder.inner = k;
        set_work_keeper(&s.shell_recorder);
    }
    s.hooked = s.playing || recording();
    set_answer_hook(record_answer);
    static bool registered = false;
    if (s.hooked && !registered) {
        registered = true;
        std::atexit(at_exit);
    }
}

namespace {

void add_input(Kind kind, int value) {
    State& s = state();
    s.writer->add_input(kind, s.now.frame, s.now.read, value);
    check_limit();
}

}  // namespace

void key_in(int code) {
    if (recording()) add_input(Kind::key, code & 0xFF);
}

void mouse_moved(int x, int y) {
    if (!recording()) return;
    State& s = state();
    if (s.writer->last_is_move_at(s.now.frame, s.now.read)) s.writer->replace_last_move(x, y);
    else s.writer->add_move(s.now.frame, s.now.read, x, y);
    check_limit();
}

void mouse_pressed(int bits) {
    if (recording() && (bits & 7)) add_input(Kind::press, bits & 7);
}

void mouse_released(int bits) {
    if (recording() && (bits & 7)) add_input(Kind::release, bits & 7);
}

void shell_did(Shell action) {
    if (!recording()) return;
    Record r;
    r.kind = Kind::shell;
    r.value = static_cast<int>(action);
    add(r);
}

void note_shell(std::string_view action) {
    if (!recording()) return;
    Record r;
    r.kind = Kind::note;
    r.name = std::string(action.substr(0, kMaxText));
    add(r);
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
        if (++s.reads_since_clock >= 512) {
            s.reads_since_clock = 0;
            if (Clock::now() - s.last_flush >= kFlushEvery) flush();
        }
    }
}

void after_read() {
    State& s = state();
    ++s.now.read;
    if (!s.pending.empty()) s.pending.clear();
}

void program_asks(bool asks) { state().program_asks = asks; }

bool replayed_answer(Question question, Answer* answer) {
    Record r;
    if (!state().playing || !take_pending(Kind::answer, static_cast<int>(question), &r)) return false;
    *answer = static_cast<Answer>(r.value);
    return true;
}

bool answer_pending(Question question) {
    for (const Record& r : state().pending)
        if (r.kind == Kind::answer && r.y == static_cast<int>(question)) return true;
    return false;
}

namespace {

void record_answer(Question question, const std::string& about, Answer answer) {
    if (!recording()) return;
    Record r;
    r.kind = Kind::answer;
    r.y = static_cast<int>(question);
    r.value = static_cast<int>(answer);
    r.name = about.substr(0, kMaxText);
    add(r);
}

}  // namespace

void frame_start() {
    State& s = state();
    before_read();
    // The picture of a frame is what the program drew in it, as the next retrace shows it.
    if (s.options.frames && s.playing) send_picture();
    ++s.now.frame;
    s.now.read = 0;
    s.pending.clear();
}

bool replay_open(const char* name, FILE** file) {
    State& s = state();
    // What a write reads (the file it replaces, to keep a backup of it) is the folder's own.
    if ((!s.hooked && s.replayed_files.empty()) || s.writing) return false;
    if (!s.playing) {
        auto it = s.replayed_files.find(lower(name));
        if (it == s.replayed_files.end()) return false;
        *file = file_of(it->second);
        return true;
    }
    const bool game = is_game_file(name);
    const Record* r = next_file_op(game ? Kind::game_file : Kind::level_read, name);
    if (!r || game) return false;
    if (!r->value) {
        *file = nullptr;
        dos_file_problem_is(r->text.c_str());
        return true;
    }
    s.replayed_files[lower(name)] = r->bytes;
    *file = file_of(r->bytes);
    return true;
}

void writing(bool under_way) { state().writing = under_way; }

void opened(const char* name, const char* mode, FILE* file) {
    if (!recording() || state().writing || mode[0] != 'r' || std::strchr(mode, '+')) return;
    Record r;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;  // a name the program would refuse anyway
    r.value = file != nullptr;
    if (is_game_file(name)) {
        r.kind = Kind::game_file;
        Sha256 h;
        if (file && contents(file, 0, nullptr, &h)) {
            r.hash = h.finish();
            struct stat st {};
            if (fstat(fileno(file), &st) == 0) r.size = static_cast<uint64_t>(st.st_size);
        }
    } else {
        r.kind = Kind::level_read;
        if (file) {
            if (!contents(file, kMaxLevelBytes, &r.bytes, nullptr)) r.bytes.clear();
        } else {
            r.text = dos_file_problem();
        }
    }
    add(r);
}

bool replay_existing(const char* name, bool* found, char* out, size_t size) {
    State& s = state();
    if (s.writing) return false;
    if (!s.playing) {
        if (s.replayed_files.empty() || !s.replayed_files.count(lower(name))) return false;
        // A level the replay read or saved exists for the designer who took over.
        *found = std::strlen(name) < size;
        if (*found) std::memcpy(out, name, std::strlen(name) + 1);
        return true;
    }
    const Record* r = next_file_op(Kind::existing, name);
    if (!r) return false;
    *found = r->value && r->text.size() < size;
    if (*found) std::memcpy(out, r->text.c_str(), r->text.size() + 1);
    return true;
}

void existing(const char* name, bool found, const char* out) {
    if (!recording() || state().writing) return;
    Record r;
    r.kind = Kind::existing;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;
    r.value = found;
    if (found) r.text = std::string(out).substr(0, kMaxText);
    if (found && !safe_name(r.text)) return;
    add(r);
}

bool replay_write(const char* name, const std::string& bytes, int* written) {
    State& s = state();
    if (!s.playing) return false;
    const Record* r = next_file_op(Kind::save, name);
    if (!r) return false;
    if (r->size != bytes.size() || r->hash != sha256(bytes)) {
        say_out_of_sync(std::string("the save of ") + name + " wrote other bytes than the session's (" +
                        std::to_string(bytes.size()) + " bytes, recorded " + std::to_string(r->size) + ")");
        if (!s.playing) return false;  // taken over: the designer's save is written
    } else {
        ++s.saves_checked;
    }
    *written = r->value;
    if (r->value) s.replayed_files[lower(name)] = bytes;
    if (WorkKeeper* k = work_keeper()) k->after_write(name, r->value != 0);
    wrote(name, bytes, r->value);
    return true;
}

void wrote(const char* name, const std::string& bytes, int written) {
    State& s = state();
    if (!s.playing && written) s.replayed_files.erase(lower(name));
    if (!recording()) return;
    Record r;
    r.kind = Kind::save;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;
    r.value = written != 0;
    r.size = bytes.size();
    r.hash = sha256(bytes);
    add(r);
    flush();
}

bool replaying() { return state().playing; }

void replay_check_end() {
    if (state().playing && at_end()) take_over();
}

void replay_stalled() {
    State& s = state();
    if (!s.playing) return;
    if (s.next_input < s.inputs.size()) say_out_of_sync("the program waits for input the session gave later");
    else take_over();
}

void take_over() {
    State& s = state();
    if (!s.playing) return;
    s.playing = false;
    s.hooked = recording() || !s.replayed_files.empty();
    finished();
}

uint64_t frame() { return state().now.frame; }
uint64_t replay_length() { return state().replay.frames(); }
std::string recording_name() { return recording() ? state().file_name : std::string(); }

void flush() {
    State& s = state();
    if (!recording()) return;
    s.last_flush = Clock::now();
    if (s.writer->size() == s.flushed_size) return;
    std::string why;
    if (s.folder.write(s.file_name, s.writer->bytes(), &why, files::Flush::none))
        s.flushed_size = s.writer->size();
}

}  // namespace pc::session
