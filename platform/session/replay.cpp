// The replay of a recorded session: its input handed over at the looks it was taken at, the
// program's files given from the session, each save checked against the recorded one, until
// the session ends or the designer takes over.
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/work_keeper.h"
#include "session.h"
#include "session_files.h"
#include "session_state.h"

namespace pc::session {

namespace detail {

namespace {

// --verify's last word: out of sync (status 1) while a save of the session is still to come,
// else in sync (the caller ends the process).
void say_verdict(bool program_ended) {
    State& s = state();
    for (size_t i = s.next_file; i < s.file_ops.size(); ++i) {
        const Record& r = s.replay.records[s.file_ops[i]];
        if (r.kind != Kind::save) continue;
        if (program_ended)
            std::fprintf(stderr, "%s: out of sync at frame %llu: the program ended before the session did\n",
                         s.program.c_str(), static_cast<unsigned long long>(s.now.frame));
        else
            std::fprintf(stderr,
                         "%s: out of sync at frame %llu: the session saved %s there; the replay did not\n",
                         s.program.c_str(), static_cast<unsigned long long>(r.frame), r.name.c_str());
        end_with(kOutOfSync);
    }
    std::fprintf(stderr, "%s: in sync: %llu frames, %llu saves as recorded\n", s.program.c_str(),
                 static_cast<unsigned long long>(s.now.frame),
                 static_cast<unsigned long long>(s.saves_checked));
}

// The replay reached its end (or stopped): for --verify and --frames that ends the process.
void finished() {
    State& s = state();
    if (!s.options.verify && !s.options.frames) return;
    if (s.options.verify) say_verdict(false);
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

// The next file operation of the replay, when it is of `kind` and `name`; otherwise the
// replay is out of sync.
const Record* next_file_op(Kind kind, const char* name) {
    State& s = state();
    if (s.next_file < s.file_ops.size()) {
        const Record& r = s.replay.records[s.file_ops[s.next_file]];
        if (r.kind == kind && lower(r.name) == lower(name)) {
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

}  // namespace

void say_out_of_sync(const std::string& what) {
    State& s = state();
    if (s.out_of_sync) return;
    s.out_of_sync = true;
    std::fprintf(stderr, "%s: out of sync at frame %llu: %s\n", s.program.c_str(),
                 static_cast<unsigned long long>(s.now.frame), files::printable(what).c_str());
    if (s.options.verify) end_with(kOutOfSync);
    // Watching in the window or the page, the designer takes over from here: told why.
    backend().notice("Replay out of sync", "The replay went out of sync at frame " +
                                               std::to_string(s.now.frame) + ": " + files::printable(what) +
                                               ". You go on from here.");
    take_over();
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

void replay_at_exit() {
    State& s = state();
    if (!s.playing || !(s.options.verify || s.options.frames)) return;
    // The program ended before the session did: only a verification has more to say.
    s.playing = false;
    if (s.options.verify) say_verdict(true);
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

}  // namespace detail

using namespace detail;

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

}  // namespace pc::session
