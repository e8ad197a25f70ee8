// The recorder: the machine's input as the program takes it, the files it read and wrote and
// what the shell did, written to sessions/ now and then, after each save and at the end.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/careful_files.h"
#include "platform/level_backups.h"
#include "platform/machine.h"
#include "session.h"
#include "session_state.h"

namespace pc::session {

namespace detail {

namespace {

constexpr const char* kSuffix = ".vrec";
// Counts the new session too, so 19 old ones stay beside it.
constexpr size_t kKeep = 20;
// 100 MiB, measured over the old sessions alone.
constexpr uint64_t kKeepBytes = uint64_t{100} << 20;
// Recording stops short of what a replay reads, so every session recorded can be played.
constexpr size_t kRecordLimit = kMaxSessionFile - (size_t{1} << 20);

// A session too long for a replay to read ends here, kept as it is.
void check_limit() {
    // Runs after records are added and may end the recording, so a caller that goes on to use the
    // writer must ask recording() again.
    State& s = state();
    if (s.writer->size() <= kRecordLimit) return;
    const std::string kept = files::printable(s.folder.path_of(s.file_name));
    std::fprintf(stderr, "%s: the session is too long to record further; it is kept up to here in %s\n",
                 s.program.c_str(), kept.c_str());
    backend().notice("Session no longer recorded",
                     "The session is too long to record further; it is kept up to here in " + kept + ".");
    Record e;
    e.kind = Kind::end;
    e.frame = s.now.frame, e.read = s.now.read;
    // Goes straight to the writer: add() would call check_limit() again with the size still over
    // the limit, without end.
    s.writer->add(e);
    std::string why;
    s.folder.write(s.file_name, s.writer->bytes(true), &why, files::Flush::disk);
    s.writer.reset();
    // A replay that is still playing needs its hooks even though nothing is recorded any more.
    s.hooked = s.playing;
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
        // The 5 is the length of kSuffix; a file named just ".vrec" would not count as a session.
        if (n.size() > 5 && n.compare(n.size() - 5, 5, kSuffix) == 0 && n != keep) sessions.push_back(e);
    }
    std::sort(sessions.begin(), sessions.end(), [](const files::Entry& a, const files::Entry& b) {
        // Newest first, so that the loop below reaches the oldest last.
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    uint64_t total = 0;
    for (size_t i = 0; i < sessions.size(); ++i) {
        total += sessions[i].size;
        // The total also counts sessions already removed, so once it passes the limit all older
        // ones go as well: sizes of 60, 50 and 1 MiB give 60, 110 and 111, and only the first
        // stays.
        if (i + 1 >= kKeep || total > kKeepBytes) {
            std::string why;
            folder.remove(sessions[i].name, &why);
        }
    }
}

void add_input(Kind kind, int value) {
    State& s = state();
    s.writer->add_input(kind, s.now.frame, s.now.read, value);
    check_limit();
}

}  // namespace

bool recording() { return state().writer.has_value(); }

// Stamps the record with the current frame and read, whatever the caller had set there. Needs a
// recording under way, as the writer is used unchecked.
void add(Record r) {
    State& s = state();
    r.frame = s.now.frame;
    r.read = s.now.read;
    s.writer->add(r);
    check_limit();
}

void start_recording() {
    State& s = state();
    std::string why;
    files::Folder game = files::Folder::open(".", &why);
    // The session folder holds its own descriptor, so `game` may close at the end of this
    // function.
    if (game.valid()) s.folder = game.own(kSessionFolder, &why);
    if (!s.folder.valid()) {
        std::fprintf(stderr, "%s: not recording this session: %s\n", s.program.c_str(),
                     files::printable(why).c_str());
        backend().notice("Session not recorded",
                         "This session is not recorded: " + files::printable(why) + ".");
        return;
    }
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[80];
    // Local time, as in 20310307-090502, so that names sort in the order of the clock.
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    files::Entry entry;
    std::string name = std::string(stamp) + kSuffix;
    // A second session begun within the same second gets "-2" before the suffix, the next "-3".
    for (int n = 2; s.folder.stat_file(name, &entry); ++n)
        name = std::string(stamp) + "-" + std::to_string(n) + kSuffix;
    s.file_name = name;
    Header h;
    h.program_version = VORN_VERSION;
    h.started = static_cast<uint64_t>(t);
    // From here recording() is true, which the flush() below depends on.
    s.writer.emplace(h);
    s.last_present = machine().mouse.present;
    prune(s.folder, name);
    flush();
}

void record_answer(Question question, const std::string& about, Answer answer) {
    if (!recording()) return;
    Record r;
    r.kind = Kind::answer;
    // The question travels in y and the answer in value; the replay finds a pending answer by
    // comparing y with the question asked.
    r.y = static_cast<int>(question);
    r.value = static_cast<int>(answer);
    r.name = about.substr(0, kMaxText);
    add(r);
}

void recording_at_exit() {
    State& s = state();
    if (!recording()) return;
    Record e;
    e.kind = Kind::end;
    e.wall_ms = wall_ms();
    add(e);
    // Adding the end record may have passed the size limit, in which case check_limit() has
    // already written the file and dropped the writer.
    if (!recording()) return;
    std::string why;
    if (!s.folder.write(s.file_name, s.writer->bytes(true), &why, files::Flush::disk))
        std::fprintf(stderr, "%s: the session is not kept: %s\n", s.program.c_str(),
                     files::printable(why).c_str());
    s.writer.reset();
}

}  // namespace detail

using namespace detail;

void key_in(int code) {
    if (recording()) add_input(Kind::key, code & 0xFF);
}

void mouse_moved(int x, int y) {
    if (!recording()) return;
    State& s = state();
    // Moves between two looks at the input collapse into one: (1,1), (2,3) and (5,5) at the same
    // stamp leave only (5,5).
    if (s.writer->last_is_move_at(s.now.frame, s.now.read)) s.writer->replace_last_move(x, y);
    else s.writer->add_move(s.now.frame, s.now.read, x, y);
    check_limit();
}

void mouse_pressed(int bits) {
    // Only the lowest three bits count: 9 is recorded as 1, and 8 not at all.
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

void opened(const char* name, const char* mode, FILE* file) {
    // Only plain reads are recorded: "rb" passes, "wb" and "r+b" do not. Reads made while a save
    // is written are left out because replay_open() does not look for them either.
    if (!recording() || state().writing || mode[0] != 'r' || std::strchr(mode, '+')) return;
    Record r;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;  // a name the program would refuse anyway
    // A failed open is recorded too, so that a replay can let it fail in the same way.
    r.value = file != nullptr;
    if (is_game_file(name)) {
        r.kind = Kind::game_file;
        Sha256 h;
        if (file && contents(file, 0, nullptr, &h)) {
            // A game file is kept only as hash and size, for check_game_files() to compare with
            // the file found at replay. A level goes in with its bytes, since the replay hands
            // those back in place of the file on disk.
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

void existing(const char* name, bool found, const char* out) {
    if (!recording() || state().writing) return;
    Record r;
    r.kind = Kind::existing;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;
    r.value = found;
    if (found) r.text = std::string(out).substr(0, kMaxText);
    // The found name is checked as well, since a replay copies it into the program's buffer.
    if (found && !safe_name(r.text)) return;
    add(r);
}

void wrote(const char* name, const std::string& bytes, int written) {
    State& s = state();
    // After a takeover, a successful save makes the replayed copy out of date, and without this
    // later opens would still get it. During a replay the copy stays, as replay_write() has just
    // stored the new bytes there.
    if (!s.playing && written) s.replayed_files.erase(lower(name));
    if (!recording()) return;
    Record r;
    r.kind = Kind::save;
    r.name = std::string(name).substr(0, kMaxText);
    if (!safe_name(r.name)) return;
    r.value = written != 0;
    r.size = bytes.size();
    // The bytes themselves are not needed: a replayed program produces its own, and replay_write()
    // compares their size and hash.
    r.hash = sha256(bytes);
    add(r);
    flush();
}

std::string recording_name() { return recording() ? state().file_name : std::string(); }

void flush() {
    State& s = state();
    if (!recording()) return;
    // Set before the size test, so a flush that finds nothing new also counts as one.
    s.last_flush = Clock::now();
    if (s.writer->size() == s.flushed_size) return;
    std::string why;
    // flushed_size moves on only after a successful write, so a failed one is tried again at the
    // next flush.
    if (s.folder.write(s.file_name, s.writer->bytes(), &why, files::Flush::none))
        s.flushed_size = s.writer->size();
}

}  // namespace pc::session
