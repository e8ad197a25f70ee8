// What the recorder (recorder.cpp), the replay (replay.cpp) and the session's options and
// hooks (session.cpp) share: the one state of a run's session and the steps each part takes of
// the others.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/careful_files.h"
#include "platform/work_keeper.h"
#include "session.h"

namespace pc::session::detail {

constexpr int kOutOfSync = 1;
constexpr int kTrouble = 2;
constexpr auto kFlushEvery = std::chrono::seconds(30);

using Clock = std::chrono::steady_clock;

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

State& state();
Stamp stamp_of(const Record& r);
// Whether a record is input the replay hands over at a look (not a file operation).
bool is_input(Kind k);
// A name as the program's files compare: lower case, backslashes.
std::string lower(std::string_view s);
// The first pending record of `kind` (and `question`), taken; false for none.
bool take_pending(Kind kind, int question, Record* out);
// The whole of an open file by its descriptor, leaving its position as it was.
bool contents(FILE* f, size_t max, std::string* bytes, Sha256* hash);
[[noreturn]] void end_with(int status);

// The recorder (recorder.cpp).
bool recording();
void start_recording();
void add(Record r);
void record_answer(Question question, const std::string& about, Answer answer);
void recording_at_exit();

// The replay (replay.cpp).
void start_replay();
void give_due_input();
bool at_end();
void say_out_of_sync(const std::string& what);
void send_picture();
void replay_at_exit();

}  // namespace pc::session::detail
